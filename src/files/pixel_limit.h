// The largest picture the viewer decodes: a file claiming more pixels per frame is refused from its
// header alone, before any pixel memory is taken (a tiny file can claim gigabytes of pixels).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app_lib {

inline constexpr int64_t kMaxFramePixels = 200'000'000;

// The refusal text for a frame of `width` x `frame_height` pixels, or none when it may be decoded.
std::optional<std::string> pixel_limit_error(int64_t width, int64_t frame_height);

}  // namespace app_lib
