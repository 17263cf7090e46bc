namespace webkit {

void registerClasses() {}

}  // namespace webkit
