namespace uikit {

void registerGraphicsClasses();
void registerCoreClasses();

void registerClasses() {
    registerGraphicsClasses();
    registerCoreClasses();
}

}  // namespace uikit
