// The page's documents embedded in the executable, compressed, and the default window icon.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace manifest {

struct DocumentEntry {
  std::string_view key;                  // "/index.html", "/assets/index-XXXX.js", ...
  std::span<const std::uint8_t> stored;  // brotli-compressed content
};

// Decompresses one stored brotli stream; nothing when the bytes are not exactly one valid stream.
std::optional<std::vector<std::uint8_t>> decompress_document(std::span<const std::uint8_t> stored);

// The document stored under exactly `key`, decompressed afresh into a buffer of the caller's;
// nothing for an unknown key or a document that does not decompress.
std::optional<std::vector<std::uint8_t>> lookup_document(std::string_view key);

// Every document as its key and stored bytes, in table order.
std::vector<DocumentEntry> list_documents();

// The content-security-policy hashes for `page`: its inline scripts' (the pages hold none), then
// those of the scripts that the start page loads.
std::vector<std::string_view> script_hashes_for(std::string_view page);

// The media type of a document, from its key's extension.
std::string_view mime_type_for(std::string_view key);

// The keys that the page server tries, in order, for a path requested under the app's origin:
// the path (with "/" in front; empty means "index.html"), then with ".html", then with
// "/index.html" appended, then the start page.
std::vector<std::string> candidate_keys(std::string_view request_path);

// The first document among candidate_keys(request_path) that is found: the key it was found under
// (which gives its media type) and its bytes.
std::optional<std::pair<std::string, std::vector<std::uint8_t>>> serve_document(std::string_view request_path);

struct WindowIcon {
  std::uint32_t width, height;
  std::span<const std::uint8_t> rgba;  // 4 bytes a pixel, rows from top to bottom
};

// The 32 x 32 icon, its pixels used in place from the executable's data.
const WindowIcon& default_window_icon();

}  // namespace manifest
