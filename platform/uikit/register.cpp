namespace uikit {

void registerGraphicsClasses();
void registerCoreClasses();
void registerWebClasses();
void registerPickerClasses();

void registerClasses() {
    registerGraphicsClasses();
    registerCoreClasses();
    registerWebClasses();
    registerPickerClasses();
}

}  // namespace uikit
