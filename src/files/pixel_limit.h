// The largest picture the viewer decodes: a frame claiming more pixels (a decompression bomb, or a
// real picture too large to hold) is refused from its header, before any pixel is decoded; and the
// largest animation the web view animates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app_lib {

inline constexpr uint64_t kMaxFramePixels = 200'000'000;

// nullopt when a frame of `width` x `height` pixels may be decoded, else the refusal text.
std::optional<std::string> frame_size_refusal(uint64_t width, uint64_t height);

// The most frames times pixels of an animation that the web view is given to animate: it draws
// every frame over the whole picture, so a few bytes of tiny frames on a large one keep it busy
// for minutes. Over it, the viewer shows the first frame as a still picture.
inline constexpr uint64_t kMaxAnimationPixels = 1'000'000'000;

// Whether `frames` frames of `width` x `height` pixels are within kMaxAnimationPixels.
bool animation_within_budget(uint64_t width, uint64_t height, uint64_t frames);

}  // namespace app_lib
