#include "files/pixel_limit.h"

namespace app_lib {

std::optional<std::string> pixel_limit_error(int64_t width, int64_t frame_height) {
  if (width > 0 && frame_height > 0 && width <= kMaxFramePixels / frame_height) return std::nullopt;
  return "the picture is too large: " + std::to_string(width) + " x " + std::to_string(frame_height) +
         " pixels per frame, more than " + std::to_string(kMaxFramePixels / 1'000'000) + " megapixels";
}

}  // namespace app_lib
