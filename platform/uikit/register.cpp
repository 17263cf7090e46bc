namespace uikit {

void registerClasses() {}

}  // namespace uikit
