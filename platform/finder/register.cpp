namespace finder {

void registerClasses() {}

}  // namespace finder
