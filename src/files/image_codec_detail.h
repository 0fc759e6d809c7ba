// Helpers shared by the codec adapter's decoding and encoding halves.
#pragma once

#include <string>
#include <vips/vips8>

namespace app_lib::codec_detail {

// libvips' error buffer as one line (or `fallback` when it is empty), then emptied so the next
// failure starts clean.
std::string take_library_error(const char* fallback);

std::string system_error(int err);

// Frames of an animation and pages of a document lie one under the other, page_height rows each.
int page_height(const vips::VImage& image);
int page_count(const vips::VImage& image);

}  // namespace app_lib::codec_detail
