namespace uikit {

void registerGraphicsClasses();
void registerCoreClasses();
void registerPickerClasses();

void registerClasses() {
    registerGraphicsClasses();
    registerCoreClasses();
    registerPickerClasses();
}

}  // namespace uikit
