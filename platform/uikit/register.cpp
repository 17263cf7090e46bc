namespace uikit {

void registerGraphicsClasses();
void registerCoreClasses();
void registerWebClasses();

void registerClasses() {
    registerGraphicsClasses();
    registerCoreClasses();
    registerWebClasses();
}

}  // namespace uikit
