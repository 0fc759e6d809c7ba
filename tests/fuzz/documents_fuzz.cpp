// The embedded documents with corrupted compressed data: one document's stored bytes, changed by the
// input (the first byte picks the document, the next two where the changes start, the rest are
// XORed in from there; an odd picking byte also cuts the stream there), and the input itself as a
// stream. Oracle: unchanged bytes decompress to what the document table serves.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "manifest/documents.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  (void)manifest::decompress_document({data, size});
  static const std::vector<manifest::DocumentEntry> documents = manifest::list_documents();
  if (documents.empty() || size < 3) return 0;

  const manifest::DocumentEntry& document = documents[data[0] % documents.size()];
  std::vector<uint8_t> stored(document.stored.begin(), document.stored.end());
  if (stored.empty()) return 0;
  const size_t start = ((size_t(data[1]) << 8) | data[2]) % stored.size();
  bool changed = false;
  for (size_t i = 3; i < size && start + i - 3 < stored.size(); ++i) {
    stored[start + i - 3] ^= data[i];
    changed = changed || data[i] != 0;
  }
  if (data[0] & 1) {
    changed = changed || start < stored.size();
    stored.resize(start);
  }
  const auto result = manifest::decompress_document(stored);
  if (!changed && result != manifest::lookup_document(document.key)) __builtin_trap();
  return 0;
}
