// Minisign public keys and signatures (Ed25519), as the release tooling writes them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/failure.h"

namespace shell::minisign {

using KeyId = std::array<uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": signs the BLAKE2b-512 digest of the file; "Ed": the file itself
  KeyId key_id{};
  std::array<uint8_t, 64> signature{};
  std::string trusted_comment;                 // the text after "trusted comment: "
  std::array<uint8_t, 64> global_signature{};  // over signature + trusted comment
};

// The key as a build setting: standard base64 (padding optional) of the two-line public key file.
app_lib::Result<PublicKey> parse_public_key_setting(std::string_view setting);

// The text of a ".minisig" file: untrusted comment, signature, trusted comment, global signature.
app_lib::Result<Signature> parse_signature(std::string_view text);

// No failure when `signature` was made by `key` over the file at `path` and its trusted comment is
// authentic.
app_lib::Done verify_file(const PublicKey& key, const Signature& signature, const std::string& path);

}  // namespace shell::minisign
