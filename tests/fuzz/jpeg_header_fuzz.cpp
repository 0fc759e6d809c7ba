// The lossless turn's reading of a JPEG header, on any bytes: it reads nothing outside them; the
// EXIF block is set upright exactly when the header can be read, after which it reads upright and
// keeps its frame type; otherwise no byte changes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/jpeg_header.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> original(data, data + size);
  const std::optional<app_lib::JpegHeader> header = app_lib::read_jpeg_header(original);
  std::vector<uint8_t> bytes = original;
  const bool upright = app_lib::set_exif_upright(bytes, 4000, 3000);
  if (bytes.size() != original.size()) __builtin_trap();
  if (!upright) {
    if (bytes != original) __builtin_trap();
    return 0;
  }
  if (!header) __builtin_trap();
  const std::optional<app_lib::JpegHeader> after = app_lib::read_jpeg_header(bytes);
  if (!after || after->orientation != 1 || after->progressive != header->progressive) __builtin_trap();
  return 0;
}
