// The first picture: a JPEG file decoded at the smallest DCT scale that still covers the size the
// page will show it at, turned upright by its EXIF orientation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <cairo.h>

#include "launcher/placement.h"

namespace launcher {

// The EXIF orientation (1 to 8) in a JPEG APP1 segment's payload; 1 when it holds none.
int exif_orientation(const uint8_t* payload, size_t size);

// Whether the first picture is drawn for the file at `path`: a JPEG by name and by its first bytes.
bool is_quick_picture(const std::string& path);

struct SurfaceFree {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

struct DecodedPicture {
  Surface pixels;  // upright
  Size natural;    // the whole picture's size, upright: what the page calls its natural size
};

// `pixels` scaled to `size`: bilinear, since the decode scale leaves at most a halving to do.
Surface scaled_to(cairo_surface_t* pixels, Size size);

// Decodes the JPEG at `path` for a window of size `window` laid out as `layout`; null pixels when
// the file cannot be read or decoded.
DecodedPicture decode_first_picture(const std::string& path, const PageLayout& layout, Size window);

}  // namespace launcher
