// The colours of the pictures shown natively, the full-size tiles among them: converted to sRGB from
// the file's profile (ICC, the ICC extension of a GIF, an AVIF's nclx description, a CMYK JPEG's), as
// lcms2 converts them; left as stored without a profile, with an sRGB one, or with one that cannot be
// used (said once).
#include "files/colour.h"

#include <fstream>

#include <gtest/gtest.h>

#include "colour_fixtures.h"
#include "files/colour_profile.h"
#include "files/shrink.h"
#include "update_fixtures.h"

namespace {

using app_lib::ColourConversion;
using colour_fixtures::kPatches;
using colour_fixtures::patch_colour;
using colour_fixtures::test_profile;
using image_fixtures::VImage;

// A profile lcms cannot read: a P3 profile cut short, `mark` making it one of its own.
std::vector<uint8_t> broken_profile(uint8_t mark) {
  std::vector<uint8_t> profile = test_profile("p3");
  profile.resize(100);
  profile[99] = mark;
  return profile;
}

struct ColourRow {
  const char* name;
  const char* extension;
  const char* profile;  // a test profile, or "broken", "cmyk", "srgb", "none"
  ColourConversion colours;
  friend void PrintTo(const ColourRow& row, std::ostream* out) { *out << row.name; }
};

class Colours : public testing::TestWithParam<ColourRow> {
 protected:
  update_fixtures::TempDir dir;
  std::vector<uint8_t> profile;  // the one the colours are converted with; empty for none

  std::string write(const std::string& bytes) {
    std::string path = dir.path + "/picture." + GetParam().extension;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // The row's file.
  std::string make() {
    const ColourRow& row = GetParam();
    const std::string name = row.profile, extension = row.extension;
    VImage picture = colour_fixtures::patches();
    if (name == "grey-linear") picture = image_fixtures::plain_image(128, 32, {60, 60, 60})[0];
    if (name == "p3-alpha") picture = picture.bandjoin_const({255});
    if (name == "cmyk") {
      picture = picture.icc_transform("cmyk", VImage::option()->set("input_profile", "srgb"));
      size_t size = 0;
      const auto* data = static_cast<const uint8_t*>(picture.get_blob(VIPS_META_ICC_NAME, &size));
      profile.assign(data, data + size);
      return write(image_fixtures::encoded(picture, ".jpg[Q=98]"));
    }
    if (extension == "avif") {  // P3 told by an nclx description, not a profile
      profile = test_profile("p3");
      return write(colour_fixtures::with_nclx(image_fixtures::encoded(picture, ".avif[Q=95,compression=av1]"), 12, 13));
    }
    if (name == "broken")
      return write(
          colour_fixtures::jpeg_with_profile(image_fixtures::encoded(picture, ".jpg[Q=98]"), broken_profile(1)));
    std::vector<uint8_t> attached;
    if (name == "srgb") attached = colour_fixtures::srgb_profile();
    if (name == "grey-on-rgb") attached = test_profile("grey-linear");
    if (name == "p3" || name == "rec2020" || name == "swap" || name == "grey-linear")
      profile = attached = test_profile(name.c_str());
    if (name == "p3-alpha") profile = attached = test_profile("p3");
    if (extension == "gif")
      return write(colour_fixtures::gif_with_profile(image_fixtures::encoded(picture, ".gif"), attached));
    if (!attached.empty()) picture = colour_fixtures::tagged(picture, attached);
    const std::string suffix = extension == "jpg"    ? ".jpg[Q=98,subsample_mode=off]"
                               : extension == "webp" ? ".webp[lossless]"
                                                     : "." + extension;
    return write(image_fixtures::encoded(picture, suffix.c_str()));
  }
};

// The stored colour of each patch, and the colour it must be shown in.
struct Expected {
  std::vector<double> stored;
  std::array<double, 3> shown;
};

std::vector<Expected> expected_of(const std::string& path, const std::vector<uint8_t>& profile) {
  VImage stored = VImage::new_from_file(path.c_str());
  std::vector<Expected> out;
  for (size_t i = 0; i < kPatches.size(); ++i) {
    std::vector<double> values = patch_colour(stored, i);
    if (stored.interpretation() != VIPS_INTERPRETATION_CMYK && values.size() == 4) values.pop_back();  // alpha
    std::array<double, 3> shown{values[0], values[values.size() > 1 ? 1 : 0], values[values.size() > 2 ? 2 : 0]};
    out.push_back({values, profile.empty() ? shown : colour_fixtures::srgb_of(profile, values)});
  }
  return out;
}

void expect_colours(const std::vector<uint8_t>& encoded, const std::vector<Expected>& expected, const char* what) {
  VImage shown = VImage::new_from_buffer(encoded.data(), encoded.size(), "");
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::vector<double> got = patch_colour(shown, i);
    for (size_t c = 0; c < 3; ++c)
      EXPECT_NEAR(got[c], expected[i].shown[c], 4) << what << ", patch " << i << ", channel " << c;
  }
}

TEST_P(Colours, ScreenPictureTileAndThumbnailShowTheConvertedColours) {
  const std::string path = make();
  const std::vector<Expected> expected = expected_of(path, profile);
  if (!profile.empty()) {
    // The fixture shows the fault: its stored colours are well off the ones to show.
    double largest = 0;
    for (const Expected& e : expected)
      for (size_t c = 0; c < 3 && c < e.stored.size(); ++c)
        largest = std::max(largest, std::abs(e.stored[c] - e.shown[c]));
    EXPECT_GT(largest, 10);
  }
  const app_lib::ScreenPicture screen = app_lib::shrink_to_box(path, {1000, 1000});
  EXPECT_EQ(screen.colours, GetParam().colours);
  expect_colours(screen.bytes, expected, "screen picture");
  // The full-size decode that zooms beyond the screen picture are cut from, in the same colours.
  const app_lib::ScreenPicture tile = app_lib::picture_tile(*app_lib::decode_full_picture(path), {0, 0, 0});
  EXPECT_EQ(tile.colours, GetParam().colours);
  expect_colours(tile.bytes, expected, "full-size tile");
  expect_colours(app_lib::thumbnail_jpeg(path), expected, "thumbnail");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Colours,
    testing::Values(ColourRow{"P3 PNG", "png", "p3", ColourConversion::Profile},
                    ColourRow{"P3 PNG with transparency", "png", "p3-alpha", ColourConversion::Profile},
                    ColourRow{"P3 JPEG", "jpg", "p3", ColourConversion::Profile},
                    ColourRow{"Rec. 2020 JPEG", "jpg", "rec2020", ColourConversion::Profile},
                    ColourRow{"channel swap JPEG", "jpg", "swap", ColourConversion::Profile},
                    ColourRow{"channel swap WebP", "webp", "swap", ColourConversion::Profile},
                    ColourRow{"channel swap TIFF", "tif", "swap", ColourConversion::Profile},
                    ColourRow{"channel swap GIF", "gif", "swap", ColourConversion::Profile},
                    ColourRow{"P3 nclx AVIF", "avif", "p3", ColourConversion::Profile},
                    ColourRow{"grey with a linear profile", "png", "grey-linear", ColourConversion::Profile},
                    ColourRow{"CMYK JPEG", "jpg", "cmyk", ColourConversion::Cmyk},
                    ColourRow{"broken profile", "jpg", "broken", ColourConversion::None},
                    ColourRow{"grey profile on RGB", "jpg", "grey-on-rgb", ColourConversion::None},
                    ColourRow{"sRGB profile", "jpg", "srgb", ColourConversion::None},
                    ColourRow{"no profile", "png", "none", ColourConversion::None},
                    ColourRow{"GIF without profile", "gif", "none", ColourConversion::None}),
    PrintedName());

// A CMYK picture takes its own way to its screen picture: shrunk, turned upright, then converted.
TEST(ColourProfile, CmykPicturesAreShrunkAndTurnedAsTheOthersAre) {
  update_fixtures::TempDir dir;
  const std::string path = dir.path + "/turned.jpg";
  VImage cmyk = image_fixtures::corners_image(400, 300)
                    .icc_transform("cmyk", VImage::option()->set("input_profile", "srgb"))
                    .copy();
  cmyk.set(VIPS_META_ORIENTATION, 6);  // shown turned a quarter clockwise
  cmyk.jpegsave(path.c_str());
  struct Case {
    app_lib::PictureSize box, shown;
  };
  for (const Case& c : {Case{{1000, 1000}, {300, 400}}, Case{{150, 150}, {113, 150}}}) {
    const app_lib::ScreenPicture picture = app_lib::shrink_to_box(path, c.box);
    EXPECT_EQ(picture.natural.width, 300);
    EXPECT_EQ(picture.natural.height, 400);
    const VImage shown = VImage::new_from_buffer(picture.bytes.data(), picture.bytes.size(), "");
    EXPECT_EQ(shown.width(), c.shown.width);
    EXPECT_EQ(shown.height(), c.shown.height);
    // The top-left corner of the turned picture was the bottom-left one of the stored picture.
    EXPECT_TRUE(image_fixtures::near(shown.getpoint(2, 2), image_fixtures::kCorners[3], 60)) << c.box.width;
  }
  const std::vector<uint8_t> jpeg = app_lib::thumbnail_jpeg(path);
  const VImage thumb = VImage::new_from_buffer(jpeg.data(), jpeg.size(), "");
  EXPECT_EQ(thumb.width(), 225);
  EXPECT_EQ(thumb.height(), 300);
}

TEST(ColourProfile, OneThatCannotBeUsedIsSaidOnceAndNothingFails) {
  update_fixtures::TempDir dir;
  const std::string path = dir.path + "/broken.jpg";
  std::ofstream(path, std::ios::binary) << colour_fixtures::jpeg_with_profile(
      image_fixtures::encoded(colour_fixtures::patches(), ".jpg"), broken_profile(2));
  ASSERT_NE(VImage::new_from_file(path.c_str()).get_typeof(VIPS_META_ICC_NAME), 0);
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(app_lib::shrink_to_box(path, {100, 100}));
  EXPECT_NO_THROW(app_lib::shrink_to_box(path, {60, 60}));
  EXPECT_NO_THROW(app_lib::thumbnail_jpeg(path));
  const std::string said = testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = said.find("[Varlo]"); at != std::string::npos; at = said.find("[Varlo]", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << said;
  EXPECT_NE(said.find("cannot be used (it cannot be read)"), std::string::npos) << said;
}

TEST(ColourProfile, SrgbIsToldByItsDescription) {
  EXPECT_TRUE(app_lib::is_srgb_profile(colour_fixtures::srgb_profile()));
  for (const char* name : {"p3", "swap", "grey-linear"})
    EXPECT_FALSE(app_lib::is_srgb_profile(test_profile(name))) << name;
  std::vector<uint8_t> cut = colour_fixtures::srgb_profile();
  cut.resize(140);
  EXPECT_FALSE(app_lib::is_srgb_profile(cut));
  EXPECT_FALSE(app_lib::is_srgb_profile({}));
}

// The conversions in memory (the launcher's in cairo's byte order, the screen pictures' in RGB with
// or without alpha): as lcms converts RGB, alpha and the unused byte kept; none for a profile that
// cannot be used; made once per profile.
TEST(ColourProfile, ConversionsConvertInPlaceAndAreMadeOncePerProfile) {
  using app_lib::PixelLayout;
  const std::vector<uint8_t> p3 = test_profile("p3");
  struct Layout {
    PixelLayout layout;
    size_t red, green, blue, size;  // where each lies in a pixel of `size` bytes
  };
  for (const Layout& l : {Layout{PixelLayout::Rgb, 0, 1, 2, 3}, Layout{PixelLayout::Rgba, 0, 1, 2, 4},
                          Layout{PixelLayout::Bgrx, 2, 1, 0, 4}}) {
    auto conversion = app_lib::srgb_conversion(p3, l.layout);
    ASSERT_TRUE(conversion);
    EXPECT_EQ(conversion, app_lib::srgb_conversion(test_profile("p3"), l.layout));
    for (const auto& c : kPatches) {
      uint8_t pixel[4] = {0, 0, 0, 0x5a};
      pixel[l.red] = uint8_t(c.r), pixel[l.green] = uint8_t(c.g), pixel[l.blue] = uint8_t(c.b);
      conversion->convert(pixel, 1);
      const auto want = colour_fixtures::srgb_of(p3, {double(c.r), double(c.g), double(c.b)});
      EXPECT_NEAR(pixel[l.red], want[0], 1);
      EXPECT_NEAR(pixel[l.green], want[1], 1);
      EXPECT_NEAR(pixel[l.blue], want[2], 1);
      if (l.size == 4) {
        EXPECT_EQ(pixel[3], 0x5a);
      }
    }
    EXPECT_FALSE(app_lib::srgb_conversion(broken_profile(3), l.layout));
    EXPECT_FALSE(app_lib::srgb_conversion(test_profile("grey-linear"), l.layout));
  }
}

struct NclxRow {
  const char* name;
  int primaries, transfer;
  bool profile;  // whether the colours are converted
};

class Nclx : public testing::TestWithParam<NclxRow> {};

TEST_P(Nclx, StandsForTheProfileOfItsPrimariesAndTransfer) {
  // The chromaticities libheif gives for the code points used here.
  app_lib::NclxColours colours{GetParam().primaries, GetParam().transfer};
  if (colours.primaries == 12) colours = {12, colours.transfer, 0.68, 0.32, 0.265, 0.69, 0.15, 0.06, 0.3127, 0.329};
  if (colours.primaries == 9) colours = {9, colours.transfer, 0.708, 0.292, 0.17, 0.797, 0.131, 0.046, 0.3127, 0.329};
  testing::internal::CaptureStderr();
  const std::vector<uint8_t> made = app_lib::profile_for_nclx(colours);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(!made.empty(), GetParam().profile);
  if (colours.primaries == 12 && colours.transfer == 13) {
    // Display P3: the same colours as the P3 profile.
    for (const auto& c : kPatches) {
      const std::vector<double> stored{double(c.r), double(c.g), double(c.b)};
      const auto got = colour_fixtures::srgb_of(made, stored),
                 want = colour_fixtures::srgb_of(test_profile("p3"), stored);
      for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1);
    }
  }
  if (colours.transfer == 16) {
    EXPECT_NE(said.find("transfer characteristics 16"), std::string::npos) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Nclx,
                         testing::Values(NclxRow{"sRGB", 1, 13, false}, NclxRow{"unspecified", 2, 2, false},
                                         NclxRow{"Display P3", 12, 13, true}, NclxRow{"BT.709 transfer", 1, 1, true},
                                         NclxRow{"BT.2020", 9, 14, true}, NclxRow{"PQ", 9, 16, false}),
                         [](const auto& info) { return test_name(info.param.name, info.index); });

}  // namespace
