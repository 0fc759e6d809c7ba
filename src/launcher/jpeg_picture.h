// A JPEG first picture: decoded at the smallest DCT scale that still covers the size the page
// will show it at, turned upright by its EXIF orientation, its colours converted to sRGB from its
// RGB colour profile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "launcher/quick_picture.h"

namespace launcher {

// The EXIF orientation (1 to 8) in a JPEG APP1 segment's payload; 1 when it holds none.
int exif_orientation(const uint8_t* payload, size_t size);

// Decodes the JPEG at `path` into `result`; false when it cannot be read or decoded, when the viewer
// refuses it (files/jpeg_budget.h, files/pixel_limit.h), or when its colours are CMYK, grey with a
// profile other than sRGB, or of a profile lcms cannot use (the page's picture converts or reports
// those).
bool decode_jpeg(const std::string& path, const PageLayout& layout, Size window, DecodedPicture& result);

}  // namespace launcher
