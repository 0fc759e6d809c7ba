// The first picture's decode: the launch file, when it is a JPEG or a PNG the launcher decodes
// itself, made as small as the page will show it (in device pixels), turned upright, in sRGB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <cairo.h>

#include "launcher/placement.h"

namespace launcher {

// The page's background (#1a1a1a), under a transparent picture as under the page.
constexpr uint8_t kPageBackground = 0x1a;

enum class QuickFormat { None, Jpeg, Png };

// The format the launcher decodes the file at `path` in: by its name and by its first bytes.
QuickFormat quick_format(const std::string& path);

struct SurfaceFree {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

struct DecodedPicture {
  Surface pixels;            // upright, at least the shown size in device pixels unless the picture is smaller
  Size natural;              // the whole picture's size, upright: what the page calls its natural size
  bool transparent = false;  // laid over the page's background, which the page's picture is not
};

// `pixels` scaled to `size`: bilinear, since the decode leaves at most a halving to do.
Surface scaled_to(cairo_surface_t* pixels, Size size);

// Whether an ICC profile describes sRGB (its description names it), so that its colour values
// are shown as they stand, as the page shows the file's picture converted to sRGB.
bool is_srgb_profile(const uint8_t* profile, size_t size);

// Decodes the file at `path` for a window of size `window` laid out as `layout`; null pixels when
// it is no quick picture, cannot be read or decoded, or holds colours of another profile.
DecodedPicture decode_first_picture(const std::string& path, const PageLayout& layout, Size window);

}  // namespace launcher
