// The colours of the pictures shown, brought to sRGB on libvips: from the ICC profile the file
// embeds (or, for AVIF, the nclx colour description it gives instead), as the web view shows sRGB.
// A picture without a profile is taken as sRGB. The stored files are never changed by it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>
#include <vips/vips8>

#include "files/image_codec.h"
#include "files/shrink.h"

namespace app_lib {

// The ICC profile that the file open as `fd` holds and libvips does not attach to its picture:
// a GIF's (its ICCRGBG1 application extension, looked for in the file's first bytes `head`), the
// profile an AVIF's nclx colour description stands for. Empty when there is none.
std::vector<uint8_t> profile_libvips_misses(int fd, ImageFormat format, std::span<const uint8_t> head);

// `picture` with `profile` as its ICC profile; as it is when `profile` is empty.
vips::VImage with_icc_profile(const vips::VImage& picture, const std::vector<uint8_t>& profile);

struct SrgbPicture {
  vips::VImage picture;
  ColourConversion conversion = ColourConversion::None;
};

// `picture` (as decoded, shrunk or not) in 8-bit sRGB: converted from its ICC profile, relative
// colorimetric, unless that is sRGB. A profile that cannot be read or applied leaves the colours as
// they are stored, with one line on the standard error for that profile; nothing fails for it.
SrgbPicture in_srgb(const vips::VImage& picture);

}  // namespace app_lib
