// Pictures carrying colour profiles, made at test time, and the sRGB colours lcms2 makes of them.
#pragma once

#include <lcms2.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include <vips/vips8>

#include "../fixtures/icc_profiles.h"
#include "image_fixtures.h"

namespace colour_fixtures {

using image_fixtures::Rgb;
using vips::VImage;

// lcms stamps a profile it makes with the time it made it (bytes 24 to 35 of the header, to the
// second): a fixed time instead, so that a profile made twice has the same bytes, as a picture's
// profile read twice has. 2024-01-01 00:00:00.
constexpr size_t kCreatedAt = 24;
constexpr std::array<uint8_t, 12> kCreated{0x07, 0xe8, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};

inline std::vector<uint8_t> saved_profile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  if (bytes.size() >= kCreatedAt + kCreated.size())
    std::copy(kCreated.begin(), kCreated.end(), bytes.begin() + kCreatedAt);
  return bytes;
}

// The test profile `name` ("p3", "rec2020", "swap", "grey-linear", see icc_profiles.h).
inline std::vector<uint8_t> test_profile(const char* name) { return saved_profile(test_icc_profile(name)); }

// lcms2's own sRGB profile, whose description names sRGB.
inline std::vector<uint8_t> srgb_profile() { return saved_profile(cmsCreate_sRGBProfile()); }

// `image` tagged with `profile`, its pixels unchanged.
inline VImage tagged(const VImage& image, const std::vector<uint8_t>& profile) {
  VImage out = image.copy();
  vips_image_set_blob_copy(out.get_image(), VIPS_META_ICC_NAME, profile.data(), profile.size());
  return out;
}

// Four patches of 32 x 32 pixels side by side, saturated enough that every profile here moves them.
constexpr std::array<Rgb, 4> kPatches{{{200, 60, 30}, {40, 160, 90}, {30, 70, 200}, {128, 128, 128}}};

inline VImage patches() {
  std::vector<VImage> parts;
  parts.reserve(std::size(kPatches));
  for (const Rgb& c : kPatches) parts.push_back(image_fixtures::plain_image(32, 32, c));
  return VImage::arrayjoin(parts).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The colour at the centre of patch `i` of a picture the size of patches() (or a scaled copy).
inline std::vector<double> patch_colour(const VImage& picture, size_t i) {
  const int step = picture.width() / int(kPatches.size());
  return picture.getpoint(step * int(i) + step / 2, picture.height() / 2);
}

// lcms2's sRGB colour (relative colorimetric) of `stored` values under `profile`, whose colour
// space gives how many of them there are (1 grey, 3 RGB, 4 CMYK).
inline std::array<double, 3> srgb_of(const std::vector<uint8_t>& profile, const std::vector<double>& stored) {
  cmsHPROFILE from = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
  cmsHPROFILE to = cmsCreate_sRGBProfile();
  const cmsColorSpaceSignature space = cmsGetColorSpace(from);
  const cmsUInt32Number format = space == cmsSigGrayData   ? TYPE_GRAY_8
                                 : space == cmsSigCmykData ? TYPE_CMYK_8
                                                           : TYPE_RGB_8;
  cmsHTRANSFORM transform = cmsCreateTransform(from, format, to, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0);
  uint8_t in[4] = {}, out[3] = {};
  for (size_t i = 0; i < stored.size() && i < 4; ++i) in[i] = uint8_t(stored[i]);
  cmsDoTransform(transform, in, out, 1);
  cmsDeleteTransform(transform);
  cmsCloseProfile(from);
  cmsCloseProfile(to);
  return {double(out[0]), double(out[1]), double(out[2])};
}

// A GIF's bytes with `profile` put in as its "ICCRGBG1" application extension, before its image.
inline std::string gif_with_profile(std::string gif, const std::vector<uint8_t>& profile) {
  const size_t after_table = 13 + ((gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0u);
  std::string extension = "\x21\xff\x0bICCRGBG1012";
  for (size_t at = 0; at < profile.size(); at += 255) {
    const size_t size = std::min<size_t>(255, profile.size() - at);
    extension += char(size);
    extension.append(reinterpret_cast<const char*>(profile.data()) + at, size);
  }
  extension += '\0';
  return gif.insert(after_table, extension);
}

// A JPEG's bytes with `profile` as its ICC_PROFILE segment, right after its start: written as it
// is, where libvips would not write a profile that lcms cannot read.
inline std::string jpeg_with_profile(std::string jpeg, const std::vector<uint8_t>& profile) {
  std::string segment = "\xff\xe2";
  const size_t length = 2 + 12 + 2 + profile.size();
  segment += char(length >> 8);
  segment += char(length & 0xff);
  segment += std::string("ICC_PROFILE\0\x01\x01", 14);
  segment.append(reinterpret_cast<const char*>(profile.data()), profile.size());
  return jpeg.insert(2, segment);
}

// AVIF bytes whose nclx colour description (libheif writes one) is set to `primaries` and
// `transfer` (ITU-T H.273 code points), the pixels unchanged.
inline std::string with_nclx(std::string avif, uint16_t primaries, uint16_t transfer) {
  const size_t at = avif.find("colrnclx");
  if (at == std::string::npos) return {};
  image_fixtures::put_big_endian(avif, at + 8, primaries, 2);
  image_fixtures::put_big_endian(avif, at + 10, transfer, 2);
  return avif;
}

}  // namespace colour_fixtures
