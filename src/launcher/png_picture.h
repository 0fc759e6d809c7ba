// A PNG first picture: decoded row by row and shrunk as it comes by averaging the pixels that
// fall in each shown pixel, transparency laid over the page's background.
#pragma once

#include <string>

#include "launcher/quick_picture.h"

namespace launcher {

// Decodes the PNG at `path` into `result`; false when it cannot be read or decoded, is
// interlaced, carries an EXIF block, or holds a profile other than sRGB.
bool decode_png(const std::string& path, const PageLayout& layout, Size window, DecodedPicture& result);

}  // namespace launcher
