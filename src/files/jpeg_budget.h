// What decoding a JPEG will cost, told from its markers before any pixel is decoded. A progressive
// JPEG is decoded scan after scan over coefficients held for the whole picture: a few bytes can
// claim thousands of scans, or a picture whose coefficients fill gigabytes while its pixels stay
// under the pixel limit. Every decoder asks here first and refuses such a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace app_lib {

// The most scans of a progressive JPEG the viewer decodes (an encoder's own scripts use a dozen).
inline constexpr int kMaxProgressiveScans = 500;

// What the markers of a JPEG tell of its decode.
struct JpegLayout {
  bool progressive = false;
  uint32_t width = 0, height = 0;
  // The DCT coefficients the decoder holds for the whole picture (every component, its blocks
  // rounded up to whole MCUs as the decoder keeps them).
  uint64_t coefficients = 0;
  int scans = 0;  // counted up to one past kMaxProgressiveScans
};

// The layout of the JPEG in `bytes`; the markers are read up to the end of the data (or up to the
// first frame header when it is not progressive). Anything it cannot tell stays at its default.
JpegLayout jpeg_layout(std::span<const uint8_t> bytes);

// The same for the file open as `fd`, read from its start with pread (the descriptor's position
// is left as it was), a block at a time.
JpegLayout jpeg_layout(int fd);

// nullopt when a JPEG of `layout` may be decoded, else the refusal text.
std::optional<std::string> jpeg_decode_refusal(const JpegLayout& layout);

}  // namespace app_lib
