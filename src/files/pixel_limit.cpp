#include "files/pixel_limit.h"

namespace app_lib {

std::optional<std::string> frame_size_refusal(uint64_t width, uint64_t height) {
  // Compared without multiplying, so no claimed size can overflow.
  if (width == 0 || height == 0 || height <= kMaxFramePixels / width) return std::nullopt;
  return "the picture measures " + std::to_string(width) + " x " + std::to_string(height) + " pixels, more than the " +
         std::to_string(kMaxFramePixels / 1'000'000) + " megapixels the viewer decodes";
}

bool animation_within_budget(uint64_t width, uint64_t height, uint64_t frames) {
  // Divided rather than multiplied, so no claimed size can overflow.
  if (width == 0 || height == 0) return true;
  if (width > kMaxAnimationPixels / height) return false;
  return frames <= kMaxAnimationPixels / (width * height);
}

}  // namespace app_lib
