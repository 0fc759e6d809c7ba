// A PNG first picture: decoded row by row and shrunk as it comes by averaging the pixels that
// fall in each shown pixel, transparency laid over the page's background, colours converted to sRGB
// from an RGB colour profile.
#pragma once

#include <string>

#include "launcher/quick_picture.h"

namespace launcher {

// Decodes the PNG at `path` into `result`; false when it cannot be read or decoded, is
// interlaced, carries an EXIF block, or holds a profile it does not convert (a grey picture's, one
// lcms cannot use: the page's picture converts or reports those).
bool decode_png(const std::string& path, const PageLayout& layout, Size window, DecodedPicture& result);

}  // namespace launcher
