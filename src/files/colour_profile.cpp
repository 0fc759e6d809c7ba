/*
 * Reads ICC profiles with lcms2 and keeps what it learns of each in one process-wide list of at
 * most 16 entries, looked up by the profile's bytes under a single mutex. Both profile_refusal and
 * srgb_conversion pass through known(), which opens a new profile once and records its
 * description, its colour space and whether a trial transform to sRGB builds. refusal_of then
 * judges that record against the picture's channel count. srgb_conversion builds at most one
 * LcmsConversion per pixel layout and entry. is_srgb_profile reads the tag table by hand, and
 * profile_for_nclx builds a profile from H.273 code points and saves it as bytes.
 */
#include "files/colour_profile.h"

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

namespace app_lib {

namespace {

// ICC numbers are stored big-endian: the bytes 00 00 00 0A give 10.
uint32_t big_endian_u32(const uint8_t* at) { return uint32_t(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3]; }

bool contains(std::span<const uint8_t> data, std::string_view text) {
  return std::search(data.begin(), data.end(), text.begin(), text.end()) != data.end();
}

// Deleters, so that a profile or transform is released on every return path; lcms hands both out
// as untyped handles.
struct ProfileFree {
  void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileFree>;

struct TransformFree {
  void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformFree>;

Profile srgb_profile() { return Profile(cmsCreate_sRGBProfile()); }

// 0 stands for any other colour space, and known() then treats a transform as impossible.
cmsUInt32Number eight_bit_format(cmsColorSpaceSignature space) {
  switch (space) {
    case cmsSigGrayData: return TYPE_GRAY_8;
    case cmsSigRgbData: return TYPE_RGB_8;
    case cmsSigCmykData: return TYPE_CMYK_8;
    default: return 0;
  }
}

// Colour channels only, without alpha; refusal_of compares this count with the picture's.
int channels_of(cmsColorSpaceSignature space) {
  switch (space) {
    case cmsSigGrayData: return 1;
    case cmsSigRgbData: return 3;
    case cmsSigCmykData: return 4;
    default: return 0;
  }
}

const char* space_name(cmsColorSpaceSignature space) {
  switch (space) {
    case cmsSigGrayData: return "grey";
    case cmsSigRgbData: return "RGB";
    case cmsSigCmykData: return "CMYK";
    default: return "other";
  }
}

// Converts in place, since input and output are the same buffer; pixel_size_ (3 or 4 bytes) moves
// the pointer from one chunk to the next.
class LcmsConversion final : public SrgbConversion {
 public:
  LcmsConversion(Transform transform, size_t pixel_size) : transform_(std::move(transform)), pixel_size_(pixel_size) {}
  void convert(uint8_t* pixels, size_t count) const override {
    // Chunks of 2^20 pixels keep each count inside the 32-bit cast: 3,000,000 pixels go as
    // 1,048,576, 1,048,576 and 902,848.
    constexpr size_t kStep = 1 << 20;  // lcms counts pixels in 32 bits
    for (size_t done = 0; done < count; done += kStep)
      cmsDoTransform(transform_.get(), pixels + done * pixel_size_, pixels + done * pixel_size_,
                     cmsUInt32Number(std::min(kStep, count - done)));
  }

 private:
  Transform transform_;
  size_t pixel_size_;
};

// srgb_conversion uses the same format for input and output; 0 is reached only by a value outside
// the three enumerators.
cmsUInt32Number lcms_format(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Rgb: return TYPE_RGB_8;
    case PixelLayout::Rgba: return TYPE_RGBA_8;
    case PixelLayout::Bgrx: return TYPE_BGRA_8;
  }
  return 0;
}

// What is known of one profile, learnt on its first use.
struct Known {
  // The whole profile, which is the key compared byte for byte by known().
  std::string bytes;
  bool readable = false;
  std::string description;
  // NOLINTNEXTLINE(bugprone-invalid-enum-default-initialization): no space until the profile is read
  cmsColorSpaceSignature space{};
  bool converts = false;  // a transform to sRGB can be made from it
  // Set when the first refusal is written, so that later pictures with the same profile stay
  // silent.
  bool reported = false;
  // The conversions made so far, by layout; tried once each.
  std::array<bool, 3> tried{};
  // Indexed by size_t(PixelLayout); an entry that was tried but could not be built stays null.
  std::array<std::shared_ptr<const SrgbConversion>, 3> conversions;
};

// Profiles seen lately: a picture's profile is met again by its thumbnail, its screen pictures at
// each size, the rest of its folder from the same camera.
constexpr size_t kKeptProfiles = 16;

// The lock guards the list and every Known in it, so a reference from known() is used only while
// the lock is held.
struct KnownProfiles {
  std::mutex lock;
  std::vector<std::unique_ptr<Known>> entries;  // oldest first
};

KnownProfiles& known_profiles() {
  static KnownProfiles instance;
  return instance;
}

// The buffer starts zeroed, so the text stays empty when lcms gives no description;
// profile_refusal then uses generic wording.
std::string profile_description(cmsHPROFILE profile) {
  char text[256] = {};
  cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
  return text;
}

// The entry for `profile`, learnt now when it is new. Called with the lock held.
Known& known(KnownProfiles& all, std::span<const uint8_t> profile) {
  // Viewed as characters so it compares directly with the stored std::string; with at most 16
  // entries, a linear search is enough.
  const std::string_view bytes(reinterpret_cast<const char*>(profile.data()), profile.size());
  for (auto& entry : all.entries)
    if (entry->bytes == bytes) return *entry;
  auto entry = std::make_unique<Known>();
  entry->bytes = bytes;
  if (Profile opened{cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()))}) {
    entry->readable = true;
    entry->description = profile_description(opened.get());
    entry->space = cmsGetColorSpace(opened.get());
    const cmsProfileClassSignature kind = cmsGetDeviceClass(opened.get());
    const cmsUInt32Number format = eight_bit_format(entry->space);
    // Unoptimised: only whether lcms can build it matters here, which is quick to learn.
    const bool device = kind == cmsSigInputClass || kind == cmsSigDisplayClass || kind == cmsSigOutputClass ||
                        kind == cmsSigColorSpaceClass;
    // True only for a device or colour-space class profile with a grey, RGB or CMYK space whose
    // transform builds. The trial transform is freed as soon as it has been tested.
    entry->converts =
        device && format != 0 &&
        Transform(cmsCreateTransform(opened.get(), format, srgb_profile().get(), TYPE_RGB_8,
                                     INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE));
  }
  // When 16 are held, a new profile drops the oldest; if that one comes back, it is learnt and
  // reported again.
  if (all.entries.size() >= kKeptProfiles) all.entries.erase(all.entries.begin());
  all.entries.push_back(std::move(entry));
  return *all.entries.back();
}

// Checked in order. For example, a readable CMYK profile that converts, met with 3 channels, gives
// "it describes CMYK colours, the picture has 3 colour channels".
std::optional<std::string> refusal_of(const Known& profile, int colour_channels) {
  if (!profile.readable) return "it cannot be read";
  if (!profile.converts) return "lcms cannot convert from it";
  if (channels_of(profile.space) != colour_channels)
    return std::string("it describes ") + space_name(profile.space) + " colours, the picture has " +
           std::to_string(colour_channels) + " colour channels";
  return std::nullopt;
}

void report(const std::string& what, const std::string& reason) {
  std::fprintf(stderr, "[Varlo] %s cannot be used (%s): the picture is shown with its colours as stored\n",
               what.c_str(), reason.c_str());
}

// The first call, with no buffer, only asks for the size; the second fills the buffer. Either
// failure gives empty bytes.
std::vector<uint8_t> saved(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  if (!cmsSaveProfileToMem(profile, nullptr, &size)) return {};
  std::vector<uint8_t> bytes(size);
  if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) return {};
  return bytes;
}

// The transfer curve of an H.273 transfer characteristics code point, as lcms' parametric type
// and parameters; type 0 for one no ICC profile describes.
struct Curve {
  int type = 0;
  double parameters[5] = {};
};

// lcms type 4 is Y = (aX + b)^g above d and cX below, with parameters g, a, b, c, d; type 1 is Y =
// X^g. Code 8 is linear (g = 1), and codes not listed give type 0.
Curve curve_for(int transfer) {
  switch (transfer) {
    case 2:  // unspecified: taken as sRGB, as a picture without a profile is
    case 13: return {4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045}};
    case 1:  // BT.709, BT.601, BT.2020 10 and 12 bits
    case 6:
    case 14:
    case 15: return {4, {1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081}};
    case 4: return {1, {2.2}};
    case 5: return {1, {2.8}};
    case 8: return {1, {1.0}};
    default: return {};
  }
}

}  // namespace

// Only the first "desc" signature in the tag table counts. Tag i is at byte 132 + 12i, so tag 2 is
// at 156. Any entry or data beyond the profile's end gives false.
bool is_srgb_profile(std::span<const uint8_t> profile) {
  // The header (128 bytes), the tag count, then 12 bytes a tag: signature, offset, size.
  constexpr size_t kTagTable = 128;
  if (profile.size() < kTagTable + 4) return false;
  const uint32_t tags = big_endian_u32(profile.data() + kTagTable);
  for (uint32_t i = 0; i < tags; ++i) {
    const size_t entry = kTagTable + 4 + size_t(i) * 12;
    if (entry + 12 > profile.size()) return false;
    if (std::memcmp(profile.data() + entry, "desc", 4) != 0) continue;
    const size_t offset = big_endian_u32(profile.data() + entry + 4),
                 length = big_endian_u32(profile.data() + entry + 8);
    // Compared as length against the room after offset, so offset + length cannot overflow.
    if (offset > profile.size() || length > profile.size() - offset) return false;
    // The text is ASCII in a 'desc' tag and UTF-16 (big-endian) in a 'mluc' one.
    const std::span<const uint8_t> text = profile.subspan(offset, length);
    return contains(text, "sRGB") || contains(text, std::string_view("\0s\0R\0G\0B", 8));
  }
  return false;
}

// Reports through the entry's flag, so each cached profile writes at most one line.
std::optional<std::string> profile_refusal(std::span<const uint8_t> profile, int colour_channels) {
  KnownProfiles& all = known_profiles();
  std::lock_guard guard(all.lock);
  Known& entry = known(all, profile);
  std::optional<std::string> refusal = refusal_of(entry, colour_channels);
  if (refusal && !entry.reported) {
    entry.reported = true;
    report(
        entry.description.empty() ? "The picture's colour profile" : "The colour profile \"" + entry.description + "\"",
        *refusal);
  }
  return refusal;
}

std::shared_ptr<const SrgbConversion> srgb_conversion(std::span<const uint8_t> profile, PixelLayout layout) {
  KnownProfiles& all = known_profiles();
  std::lock_guard guard(all.lock);
  Known& entry = known(all, profile);
  const size_t index = size_t(layout);
  // tried is set before the build, so a failure is remembered as null and never retried for that
  // layout.
  if (entry.tried[index]) return entry.conversions[index];
  entry.tried[index] = true;
  // Only profiles fit for 3 colour channels, that is RGB ones, are converted; nothing is written
  // on refusal.
  if (refusal_of(entry, 3)) return nullptr;
  // Opened again, because Known keeps no lcms handle, only the bytes.
  Profile opened{cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()))};
  const cmsUInt32Number format = lcms_format(layout);
  // No one-pixel cache: one transform serves threads at once.
  Transform transform(cmsCreateTransform(opened.get(), format, srgb_profile().get(), format,
                                         INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
  if (transform)
    entry.conversions[index] =
        std::make_shared<LcmsConversion>(std::move(transform), layout == PixelLayout::Rgb ? 3 : 4);
  return entry.conversions[index];
}

std::vector<uint8_t> profile_for_nclx(const NclxColours& colours) {
  const bool srgb_primaries = colours.primaries == 1 || colours.primaries == 2;
  // Primaries 1 or 2 with transfer 13 or 2 already match sRGB, so the empty answer leaves the
  // colours as stored.
  if (srgb_primaries && (colours.transfer == 13 || colours.transfer == 2)) return {};
  const Curve curve = curve_for(colours.transfer);
  if (curve.type == 0) {
    // One line for the whole process, whatever transfer code it was about.
    static std::once_flag reported;
    std::call_once(reported, [&] {
      report("An nclx colour description",
             "its transfer characteristics " + std::to_string(colours.transfer) + " have no ICC profile");
    });
    return {};
  }
  // Unspecified primaries are taken as sRGB's.
  const bool known = colours.white_x > 0 && colours.white_y > 0 && !srgb_primaries;
  // The fallback values are D65 and the BT.709 primaries, which sRGB shares.
  const cmsCIExyY white = known ? cmsCIExyY{colours.white_x, colours.white_y, 1} : cmsCIExyY{0.3127, 0.3290, 1};
  const cmsCIExyYTRIPLE primaries = known ? cmsCIExyYTRIPLE{{colours.red_x, colours.red_y, 1},
                                                            {colours.green_x, colours.green_y, 1},
                                                            {colours.blue_x, colours.blue_y, 1}}
                                          : cmsCIExyYTRIPLE{{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}};
  cmsToneCurve* tone = cmsBuildParametricToneCurve(nullptr, curve.type, curve.parameters);
  if (!tone) return {};
  // A single curve serves all three channels.
  cmsToneCurve* curves[3] = {tone, tone, tone};
  Profile profile{cmsCreateRGBProfile(&white, &primaries, curves)};
  // Freed right after the build, on success or failure; the profile holds its own copy.
  cmsFreeToneCurve(tone);
  return profile ? saved(profile.get()) : std::vector<uint8_t>{};
}

}  // namespace app_lib
