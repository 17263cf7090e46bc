namespace uikit {

void registerGraphicsClasses();

void registerClasses() {
    registerGraphicsClasses();
}

}  // namespace uikit
