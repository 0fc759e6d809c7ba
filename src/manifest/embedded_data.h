// The data that the build generates into the executable (tools/embed_documents.cpp): the built
// page's documents, each one brotli stream, the hashes of its scripts, and the window icon's pixels.
// Plain pointers and sizes, so that all of it is constant-initialised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace manifest::embedded {

struct StoredDocument {
  std::string_view key;  // path from the page folder's root, beginning with "/"
  const char* stored;    // the file's content compressed as one brotli stream
  std::size_t stored_size;
};

// Sorted by key, byte for byte, so that an exact key is found by binary search.
extern const std::span<const StoredDocument> kDocuments;

// Content-security-policy source expressions ("'sha256-<base64>'") of the scripts that the start
// page loads.
extern const std::span<const std::string_view> kScriptHashes;

// The default window icon: RGBA, 8 bits a channel, rows from top to bottom, stored raw.
extern const std::uint32_t kIconWidth;
extern const std::uint32_t kIconHeight;
extern const char* const kIconRgba;

}  // namespace manifest::embedded
