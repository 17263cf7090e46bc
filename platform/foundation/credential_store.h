#pragma once
// The device's credential store: named random keys kept in a file that only
// its owner can read, and authenticated encryption with them, so that no
// other code touches the cryptography library.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/result.h"

namespace foundation {

// Device path of the store.
inline constexpr const char* kCredentialStorePath = "/var/mobile/Library/Keychains/brimlet.keys";

// The 32-byte key stored under `name`, made at random on first use; the same
// in every later call and process. Fails when the store cannot be read or
// written.
Result<std::string> credentialKey(std::string_view name);

// Encrypts and authenticates `plaintext` with a 32-byte key; a fresh random
// nonce leads the result. Empty for a key of the wrong size.
std::string sealSecret(std::string_view key, std::string_view plaintext);

// The plaintext of sealSecret's output; none when the key is wrong or the
// bytes were changed.
std::optional<std::string> openSecret(std::string_view key, std::string_view sealed);

}  // namespace foundation
