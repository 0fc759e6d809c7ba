// ICC colour profiles on lcms2, for the pictures shown: whether a profile is sRGB, whether it can
// convert a picture to sRGB, the conversion of the launcher's pixels, and the profile that an nclx
// colour description (AVIF, HEIF) stands for. Safe from any thread. What is learnt of a profile is
// kept for the process, keyed by its bytes, so that each is read once and a profile that cannot be
// used is reported once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace app_lib {

// Whether an ICC profile describes sRGB (its description names it): its colour values are then
// shown as they stand.
bool is_srgb_profile(std::span<const uint8_t> profile);

// Why `profile` cannot convert the colours of a picture with `colour_channels` channels (1 grey,
// 3 RGB, 4 CMYK; alpha not counted) to sRGB; none when it can. The first refusal of a profile is
// written once to the standard error, the picture then being shown as it is stored.
std::optional<std::string> profile_refusal(std::span<const uint8_t> profile, int colour_channels);

// How 8-bit pixels lie in memory: red, green, blue (and alpha), or blue, green, red, unused
// (cairo's RGB24 on little-endian machines).
enum class PixelLayout { Rgb, Rgba, Bgrx };

// The conversion of 8-bit pixels from an RGB profile to sRGB, relative colorimetric.
class SrgbConversion {
 public:
  virtual ~SrgbConversion() = default;
  // Converts `count` pixels in place; alpha and the unused byte are kept.
  virtual void convert(uint8_t* pixels, size_t count) const = 0;
};

// The conversion for `profile` and pixels laid out as `layout`, made once and kept (lcms precomputes
// it, then converts a megapixel in about 10 ms on one core); null when the profile cannot be read or
// describes no RGB picture (nothing is written: the caller shows the picture otherwise).
std::shared_ptr<const SrgbConversion> srgb_conversion(std::span<const uint8_t> profile, PixelLayout layout);

// The colour description of an nclx box (ITU-T H.273 code points): the chromaticities of its
// primaries and white point and its transfer characteristics.
struct NclxColours {
  int primaries = 2;  // 2: unspecified
  int transfer = 2;
  double red_x = 0, red_y = 0, green_x = 0, green_y = 0, blue_x = 0, blue_y = 0, white_x = 0, white_y = 0;
};

// The ICC profile an nclx description stands for: empty for colours shown as they stand (sRGB, or
// left unspecified), and for a transfer that no ICC profile describes (PQ, HLG), which is written
// once to the standard error.
std::vector<uint8_t> profile_for_nclx(const NclxColours& colours);

}  // namespace app_lib
