// The largest picture the viewer decodes: a frame claiming more pixels (a decompression bomb, or a
// real picture too large to hold) is refused from its header, before any pixel is decoded.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app_lib {

inline constexpr uint64_t kMaxFramePixels = 200'000'000;

// nullopt when a frame of `width` x `height` pixels may be decoded, else the refusal text.
std::optional<std::string> frame_size_refusal(uint64_t width, uint64_t height);

}  // namespace app_lib
