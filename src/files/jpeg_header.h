// What the lossless turn of a JPEG reads and rewrites in its header: whether its scans are
// progressive, and the orientation and pixel sizes in its EXIF block. Bytes from the user's files:
// every offset is checked against the block it lies in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace app_lib {

struct JpegHeader {
  bool progressive = false;
  int orientation = 1;  // the EXIF orientation tag (1 to 8); 1 without one
};

// The header of a JPEG (the segments before its first scan). None when it is not one, or when its
// EXIF block cannot be read soundly: more than one, an entry or a table outside the block, an
// orientation tag that is not one number from 1 to 8.
std::optional<JpegHeader> read_jpeg_header(std::span<const uint8_t> jpeg);

// Rewrites in place the EXIF block of a JPEG whose picture is now upright and `width` x `height`:
// the orientation tag becomes 1 and the stored pixel sizes (the image width and height of the first
// directory, the pixel dimensions of the EXIF directory) take the new size. Only values are
// overwritten, so nothing else in the block moves. False, with nothing changed, when the header
// cannot be read as read_jpeg_header reads it, before or after; true too when there is no EXIF block.
bool set_exif_upright(std::span<uint8_t> jpeg, uint32_t width, uint32_t height);

}  // namespace app_lib
