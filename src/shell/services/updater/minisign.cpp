/*
 * Parses minisign key files and signature files and checks a file against them with libsodium.
 * parse_public_key_setting and parse_signature split the text into lines, decode the base64
 * payloads to fixed sizes, and take out the algorithm tag, the key id and the key or signature
 * bytes. verify_file matches key ids and checks the global signature over the signature plus the
 * trusted comment. Only then does it read the file, hashed or whole, for the main check.
 * sodium_ready starts libsodium once for all of these.
 */
#include "shell/services/updater/minisign.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <sodium.h>

namespace shell::minisign {

namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodium_ready() {
  // The static local runs sodium_init once, with thread-safe initialisation under C++ rules, and
  // remembers whether it succeeded.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

// Strict standard base64, with or without padding: false unless all of `text` decodes into `capacity`.
bool decode_base64(std::string_view text, uint8_t* out, size_t capacity, size_t& length) {
  const char* end = nullptr;
  // Text ending in '=' is decoded as padded and any other text as unpadded, so both forms are
  // accepted.
  int variant =
      !text.empty() && text.back() == '=' ? sodium_base64_VARIANT_ORIGINAL : sodium_base64_VARIANT_ORIGINAL_NO_PADDING;
  // The decoder must also have consumed every character, so trailing text fails instead of being
  // ignored.
  return !text.empty() &&
         sodium_base642bin(out, capacity, text.data(), text.size(), nullptr, &length, &end, variant) == 0 &&
         end == text.data() + text.size();
}

template <size_t N>
bool decode_base64_exact(std::string_view text, std::array<uint8_t, N>& out) {
  std::array<uint8_t, N + 1> buffer{};  // one spare byte: a longer text fails instead of fitting
  size_t length = 0;
  // For example, with N = 42, a 43-byte decode passes decode_base64 but fails the length check,
  // and a longer one fails inside decode_base64 for lack of room.
  if (!decode_base64(text, buffer.data(), buffer.size(), length) || length != N) return false;
  std::copy_n(buffer.begin(), N, out.begin());
  return true;
}

// The lines of a small text file: "\n" or "\r\n" endings, trailing empty lines dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    // A '\r' before the '\n' is removed so that CRLF files parse the same as LF files.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (newline == std::string_view::npos) break;
    text.remove_prefix(newline + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// What the file signature covers: the file's BLAKE2b-512 digest ("ED") or its whole contents ("Ed").
app_lib::Done signed_message(const Signature& signature, const std::string& path, std::vector<uint8_t>& message) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    return app_lib::failure("cannot read the package");
  }
  std::vector<uint8_t> chunk(size_t{64} * 1024);
  crypto_generichash_state state;
  // Unkeyed BLAKE2b with a 64-byte output, used only for "ED" signatures.
  if (signature.prehashed) crypto_generichash_init(&state, nullptr, 0, crypto_generichash_BYTES_MAX);
  for (;;) {
    // The file is read in 64 KiB chunks. A result of 0 means end of file or an error, and ferror
    // below tells them apart.
    size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
    if (n == 0) break;
    if (signature.prehashed)
      crypto_generichash_update(&state, chunk.data(), n);
    else
      message.insert(message.end(), chunk.data(), chunk.data() + n);
  }
  if (std::ferror(file.get())) {
    return app_lib::failure("cannot read the package");
  }
  if (signature.prehashed) {
    message.resize(crypto_generichash_BYTES_MAX);
    crypto_generichash_final(&state, message.data(), message.size());
  }
  return std::nullopt;
}

}  // namespace

app_lib::Result<PublicKey> parse_public_key_setting(std::string_view setting) {
  // The file is two short lines (about 115 bytes); anything much longer is not a key file.
  std::array<uint8_t, 256> text{};
  size_t length = 0;
  if (!sodium_ready() || !decode_base64(setting, text.data(), text.size(), length)) {
    return app_lib::failure("the update public key is not base64 of a public key file");
  }
  auto lines = lines_of(std::string_view(reinterpret_cast<const char*>(text.data()), length));
  std::array<uint8_t, 42> raw{};
  // The key text must be exactly one comment line and one line decoding to 42 bytes: 2 algorithm
  // bytes, an 8-byte key id and a 32-byte key, as the copies below split it.
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix) || !decode_base64_exact(lines[1], raw)) {
    return app_lib::failure("the update public key is not a minisign public key file");
  }
  if (raw[0] != 'E' || raw[1] != 'd') {
    return app_lib::failure("the update public key is not an Ed25519 key");
  }
  PublicKey key;
  std::copy_n(raw.begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw.begin() + 10, 32, key.key.begin());
  return key;
}

app_lib::Result<Signature> parse_signature(std::string_view text) {
  auto lines = lines_of(text);
  // 74 bytes is 2 algorithm bytes, an 8-byte key id and a 64-byte signature.
  std::array<uint8_t, 74> raw{};
  Signature signature;
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !decode_base64_exact(lines[1], raw) ||
      !lines[2].starts_with(kTrustedPrefix) || !decode_base64_exact(lines[3], signature.global_signature)) {
    return app_lib::failure("the package signature is not a minisign signature");
  }
  // Only "Ed" and "ED" are accepted; the second byte chooses between signing the file and signing
  // its digest.
  if (raw[0] != 'E' || (raw[1] != 'd' && raw[1] != 'D')) {
    return app_lib::failure("the package signature uses an unknown algorithm");
  }
  signature.prehashed = raw[1] == 'D';
  std::copy_n(raw.begin() + 2, 8, signature.key_id.begin());
  std::copy_n(raw.begin() + 10, 64, signature.signature.begin());
  // The trusted comment keeps its exact text after the prefix, because the global signature covers
  // those bytes.
  signature.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  return signature;
}

app_lib::Done verify_file(const PublicKey& key, const Signature& signature, const std::string& path) {
  if (!sodium_ready()) {
    return app_lib::failure("the signature library could not start");
  }
  // A different key id fails before any cryptographic work.
  if (signature.key_id != key.key_id) {
    return app_lib::failure("the package was signed with another key");
  }
  // The global signature covers the 64 signature bytes followed by the trusted comment, so they
  // are joined in that order.
  std::vector<uint8_t> commented(signature.signature.begin(), signature.signature.end());
  commented.insert(commented.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), commented.data(), commented.size(),
                                  key.key.data()) != 0) {
    return app_lib::failure("the signature's trusted comment is not authentic");
  }
  std::vector<uint8_t> message;
  // The file is read only after the comment check passes, and a read failure is returned
  // unchanged. For "Ed" the whole file is held in memory.
  if (app_lib::Done read = signed_message(signature, path, message)) return read;
  if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data()) != 0) {
    return app_lib::failure("the package does not match its signature");
  }
  return std::nullopt;
}

}  // namespace shell::minisign
