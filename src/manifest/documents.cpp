/*
 * Serves the page's documents from the embedded table. An exact key is found by binary search over
 * the sorted table, and its brotli stream is decompressed afresh on every lookup. serve_document
 * tries a request path's candidate keys in order and returns the first that decompresses, so the
 * start page is the last resort. Media types come from key extensions; listings return the stored,
 * still-compressed bytes; and the icon's pixels are used in place.
 */
#include "manifest/documents.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

#include "manifest/embedded_data.h"

namespace manifest {

namespace {

// The decoder reads and writes through windows of this size.
constexpr std::size_t kWindow = 4096;

// Views the embedded bytes as unsigned without copying; the span refers to the executable's data.
std::span<const std::uint8_t> bytes_of(const char* data, std::size_t size) {
  return {reinterpret_cast<const std::uint8_t*>(data), size};
}

const embedded::StoredDocument* find_stored(std::string_view key) {
  const auto documents = embedded::kDocuments;
  // lower_bound depends on kDocuments being sorted by string_view's byte order. The key check that
  // follows rejects the next greater key, which lower_bound returns on a miss.
  const auto found = std::lower_bound(documents.begin(), documents.end(), key,
                                      [](const embedded::StoredDocument& d, std::string_view k) { return d.key < k; });
  if (found == documents.end() || found->key != key) return nullptr;
  return &*found;
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  // Each text character is lowered and compared with the suffix as written, so "/LOGO.PNG" matches
  // ".png". The suffixes must therefore be lowercase.
  return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(),
                    [](char a, char b) { return a == (b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b); });
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decompress_document(std::span<const std::uint8_t> stored) {
  // The unique_ptr destroys the decoder on every return path.
  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::vector<std::uint8_t> out;
  // The stored size is only a lower guess; decompressed output is usually larger and the vector
  // grows as needed.
  out.reserve(stored.size());
  std::array<std::uint8_t, kWindow> window;
  std::size_t offset = 0;
  for (;;) {
    // At most one window of input is offered per call. offset follows next_in, so input the
    // decoder did not consume is offered again in the next round.
    std::size_t available_in = std::min(kWindow, stored.size() - offset);
    const std::uint8_t* next_in = stored.data() + offset;
    std::size_t available_out = window.size();
    std::uint8_t* next_out = window.data();
    const BrotliDecoderResult result =
        BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    offset = static_cast<std::size_t>(next_in - stored.data());
    // Whatever the decoder wrote this round is kept before the result is examined. On failure it
    // is discarded with out.
    out.insert(out.end(), window.data(), next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // Bytes after the end of the stream mean the entry is not what the build stored.
        if (offset != stored.size()) return std::nullopt;
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // All input has been consumed but the stream has not ended.
        if (offset == stored.size()) return std::nullopt;  // cut short
        break;
      // The output window filled up, so the loop drains it again.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT: break;
      default: return std::nullopt;
    }
  }
}

std::optional<std::vector<std::uint8_t>> lookup_document(std::string_view key) {
  const embedded::StoredDocument* stored = find_stored(key);
  if (!stored) return std::nullopt;
  return decompress_document(bytes_of(stored->stored, stored->stored_size));
}

std::vector<DocumentEntry> list_documents() {
  std::vector<DocumentEntry> entries;
  entries.reserve(embedded::kDocuments.size());
  for (const embedded::StoredDocument& d : embedded::kDocuments) {
    // Keys and compressed bytes point into the embedded table; nothing is decompressed here.
    entries.push_back({d.key, bytes_of(d.stored, d.stored_size)});
  }
  return entries;
}

std::vector<std::string_view> script_hashes_for(std::string_view /*page*/) {
  // The page is ignored: every call returns the same list of hashes.
  return {embedded::kScriptHashes.begin(), embedded::kScriptHashes.end()};
}

std::string_view mime_type_for(std::string_view key) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"}, {".js", "text/javascript"},    {".css", "text/css"},          {".svg", "image/svg+xml"},
      {".png", "image/png"},  {".json", "application/json"}, {".wasm", "application/wasm"},
  };
  // The first extension that matches, in table order, decides the type; a key that matches none
  // gets the generic binary type.
  for (const auto& [extension, type] : kTypes) {
    if (ends_with_ignoring_case(key, extension)) return type;
  }
  return "application/octet-stream";
}

std::vector<std::string> candidate_keys(std::string_view request_path) {
  // "about" gives "/about", "/about.html", "/about/index.html", "/index.html". An empty path
  // becomes "/index.html", whose own candidate then finds the start page first.
  std::string path(request_path.empty() ? "index.html" : request_path);
  if (path.front() != '/') path.insert(path.begin(), '/');
  return {path, path + ".html", path + "/index.html", "/index.html"};
}

std::optional<std::pair<std::string, std::vector<std::uint8_t>>> serve_document(std::string_view request_path) {
  for (const std::string& key : candidate_keys(request_path)) {
    if (auto content = lookup_document(key)) return std::pair{key, std::move(*content)};
  }
  return std::nullopt;
}

const WindowIcon& default_window_icon() {
  // Built once, on the first call; later calls return the same object.
  static const WindowIcon icon{
      embedded::kIconWidth, embedded::kIconHeight,
      bytes_of(embedded::kIconRgba, std::size_t{4} * embedded::kIconWidth * embedded::kIconHeight)};
  return icon;
}

}  // namespace manifest
