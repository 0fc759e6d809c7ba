// What a rotation keeps: metadata, the orientation as seen, every frame or page, the pixel layout.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/rotate.h"
#include "fs_fixture.h"
#include "image_fixtures.h"

namespace {

using app_lib::rotate_image;
using app_lib::RotateResult;
using namespace image_fixtures;

// Reads a metadata field as text, or gives "" when the image has no field of that name (get_typeof
// returns 0). An absent field then just fails the prefix checks below, with an empty text printed.
std::string field(const VImage& image, const char* name) {
  return image.get_typeof(name) != 0 ? image.get_string(name) : "";
}

// rfind from position 0 only looks for a match at the very start, so this is true exactly when
// `text` begins with `prefix`.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Copies a binary metadata field byte for byte, so an embedded ICC profile can be compared with
// ==. An absent field gives "".
std::string blob_field(const VImage& image, const char* name) {
  if (image.get_typeof(name) == 0) return "";
  size_t length = 0;
  const void* data = image.get_blob(name, &length);
  return std::string(static_cast<const char*>(data), length);
}

// ---- EXIF, orientation and colour profile ----

class KeepsMetadata : public testing::TestWithParam<const char*> {};

// A 40 x 30 picture is saved as JPEG or WebP with camera EXIF fields, an sRGB profile and
// orientation 6. It is turned +90, and everything but the orientation must survive.
TEST_P(KeepsMetadata, AppliesTheOrientationAndKeepsDateCameraPositionAndProfile) {
  TempTree tree;
  const std::string path = tree.at(std::string("photo.") + GetParam());
  VImage photo = corners_image().copy();
  photo.set("exif-ifd0-Make", "VarloCam");
  photo.set("exif-ifd2-DateTimeOriginal", "2021:05:04 10:11:12");
  photo.set("exif-ifd3-GPSLatitudeRef", "N");
  photo.set("exif-ifd3-GPSLatitude", "48/1 51/1 2400/100");
  photo.set(VIPS_META_ORIENTATION, 6);  // stored sideways: shown turned a quarter clockwise
  // profile_load hands back a blob the caller must unref. Its bytes are kept in a string first,
  // for the comparison at the end.
  VipsBlob* profile = VImage::profile_load("srgb");
  const auto* area = reinterpret_cast<const VipsArea*>(profile);
  const std::string profile_bytes(static_cast<const char*>(area->data), area->length);
  // The setter that copies stores its own bytes, so the blob can be unreffed on the next line.
  vips_image_set_blob_copy(photo.get_image(), VIPS_META_ICC_NAME, area->data, area->length);
  vips_area_unref(reinterpret_cast<VipsArea*>(profile));
  save_as(photo, path, GetParam());

  // The +90 is added to the quarter turn that orientation 6 already shows.
  const RotateResult result = rotate_image(path, 90);

  ASSERT_TRUE(result.success) << result.error.value_or("");
  const VImage written = load_written(path);
  // Shown 30 x 40, turned once more: the stored pixels end up half a turn from where they were.
  EXPECT_EQ(written.width(), 40);
  EXPECT_EQ(written.height(), 30);
  // near with its default tolerance allows for lossy encoding.
  for (size_t i = 0; i < 4; ++i) EXPECT_TRUE(near(corner_pixels(written)[i], turned_corners(2)[i])) << "corner " << i;
  // The turn is baked into the pixels, so both the libvips orientation and the EXIF tag must read
  // 1. Otherwise a viewer would turn the picture again.
  EXPECT_EQ(written.get_int(VIPS_META_ORIENTATION), 1);
  // libvips writes EXIF values as the number then a description. The space in "1 " makes the check
  // match the whole number, not just its first digit.
  EXPECT_TRUE(starts_with(field(written, "exif-ifd0-Orientation"), "1 ")) << field(written, "exif-ifd0-Orientation");
  EXPECT_TRUE(starts_with(field(written, "exif-ifd0-Make"), "VarloCam"));
  EXPECT_TRUE(starts_with(field(written, "exif-ifd2-DateTimeOriginal"), "2021:05:04 10:11:12"));
  EXPECT_TRUE(starts_with(field(written, "exif-ifd3-GPSLatitude"), "48/1 51/1 2400/100"));
  EXPECT_EQ(blob_field(written, VIPS_META_ICC_NAME), profile_bytes);
}

// Both formats carry EXIF and an ICC profile.
INSTANTIATE_TEST_SUITE_P(Table, KeepsMetadata, testing::Values("jpg", "webp"));

class KeepsChromaSubsampling : public testing::TestWithParam<const char*> {};

// The source is saved at quality 92, with colour either halved ("4:2:0") or full ("4:4:4"). After
// a quarter turn the JPEG must report the same subsampling.
TEST_P(KeepsChromaSubsampling, OfTheSourceJpeg) {
  TempTree tree;
  const std::string path = tree.at("photo.jpg");
  // The parameter is both the mode to save with and the exact value expected back in
  // jpeg-chroma-subsample.
  const bool halved = std::string(GetParam()) == "4:2:0";
  corners_image().jpegsave(path.c_str(),
                           VImage::option()->set("Q", 92)->set(
                               "subsample_mode", halved ? VIPS_FOREIGN_SUBSAMPLE_ON : VIPS_FOREIGN_SUBSAMPLE_OFF));

  ASSERT_TRUE(rotate_image(path, 90).success);

  EXPECT_EQ(field(load_written(path), "jpeg-chroma-subsample"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Table, KeepsChromaSubsampling, testing::Values("4:2:0", "4:4:4"),
                         [](const auto& info) { return test_name(info.param, info.index); });

// ---- frames and pages ----

const std::vector<Rgb> kFrameColours{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Three plain 20 x 10 frames are stacked top to bottom into one 20 x 30 strip. A page height of 10
// marks the strip as three pages, with one delay per frame and a loop count of 0.
VImage animation() {
  std::vector<VImage> frames;
  frames.reserve(std::size(kFrameColours));
  for (const Rgb& c : kFrameColours) frames.push_back(plain_image(20, 10, c));
  // across = 1 puts one image per row, so the frames stack vertically.
  VImage strip = VImage::arrayjoin(frames, VImage::option()->set("across", 1)).copy();
  strip.set(VIPS_META_PAGE_HEIGHT, 10);
  strip.set("delay", std::vector<int>{200, 300, 400});
  strip.set("loop", 0);
  return strip;
}

struct FramesRow {
  const char* extension;
  bool has_delays;
};

// Each format row is combined with each angle.
class KeepsEveryFrame : public testing::TestWithParam<std::tuple<FramesRow, int>> {};

TEST_P(KeepsEveryFrame, TurnsEachFrameInItsPlace) {
  const auto& [row, degrees] = GetParam();
  TempTree tree;
  const std::string path = tree.at(std::string("moving.") + row.extension);
  save_as(animation(), path, row.extension);

  const RotateResult result = rotate_image(path, degrees);

  ASSERT_TRUE(result.success) << result.error.value_or("");
  const VImage written = load_written(path);
  // A quarter turn makes each 20 x 10 frame 10 x 20, so the page height becomes 20 and the width
  // 10. A half turn keeps 20 x 10.
  const bool quarter = degrees != 180;
  const int frame_height = quarter ? 20 : 10;
  EXPECT_EQ(written.get_int(VIPS_META_N_PAGES), 3);
  EXPECT_EQ(vips_image_get_page_height(written.get_image()), frame_height);
  EXPECT_EQ(written.width(), quarter ? 10 : 20);
  // Each frame's centre must keep its exact colour, with tolerance 0. For example, after a quarter
  // turn frame 1 is sampled at (5, 30), which must still be green: the frames are turned in place,
  // not reordered as one tall picture.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(near(written.getpoint(written.width() / 2, i * frame_height + frame_height / 2),
                     kFrameColours[static_cast<size_t>(i)], 0))
        << "frame " << i << " keeps its place";
  // The TIFF row has no delays, so only GIF and WebP check that the timings survive.
  if (row.has_delays) {
    EXPECT_EQ(written.get_array_int("delay"), (std::vector<int>{200, 300, 400}));
  }
}

// 3 formats times 3 angles gives 9 cases, named like webp_minus90.
INSTANTIATE_TEST_SUITE_P(Table, KeepsEveryFrame,
                         testing::Combine(testing::Values(FramesRow{"gif", true}, FramesRow{"webp", true},
                                                          FramesRow{"tif", false}),
                                          testing::Values(90, 180, -90)),
                         [](const auto& info) {
                           const int degrees = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).extension) + "_" + (degrees < 0 ? "minus" : "") +
                                  std::to_string(std::abs(degrees));
                         });

// Four bytes, most significant first, as PNG chunk fields are stored. For example, 8 gives 00 00
// 00 08.
std::string big_endian(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A PNG that announces two animation frames (an acTL chunk after its header chunk).
std::string animated_png() {
  // The acTL data is 8 bytes, a frame count of 2 and a play count of 0. The chunk is its length,
  // its type and data, then a checksum over the type and data.
  const std::string png = encoded(corners_image(), ".png");
  const std::string body = "acTL" + big_endian(2) + big_endian(0);
  const std::string chunk = big_endian(8) + body + big_endian(crc32_of(body));
  // The PNG's 8-byte signature, then its header chunk's length and type (8), its 13 data bytes and
  // its 4-byte checksum: 33 bytes. The new chunk is put right after them.
  const size_t after_header = 8 + 8 + 13 + 4;
  return png.substr(0, after_header) + chunk + png.substr(after_header);
}

// Runs ImageMagick's convert to make fixtures libvips cannot write (pages of different sizes).
void convert(const std::vector<std::string>& args) {
  // g_spawn_sync takes a null-terminated array of non-const char pointers, hence the casts and the
  // trailing nullptr.
  std::vector<char*> argv{const_cast<char*>("convert")};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  gint status = 0;
  // G_SPAWN_SEARCH_PATH looks "convert" up on PATH. The assert needs both a successful spawn and a
  // zero exit status.
  ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                           &status, nullptr) &&
              g_spawn_check_wait_status(status, nullptr));
}

struct RefusedRow {
  const char* name;
  // In convert's "FORMAT:path" form, the format before the colon chooses the output, whatever the
  // file's extension.
  const char* how;  // "apng", or convert's output format for two pictures of different sizes
};

class RefusesFramesOfDifferentSizes : public testing::TestWithParam<RefusedRow> {};

// Each file holds frames or pages of two sizes, 32 and 16 pixels, or a PNG announcing two frames.
// The turn must fail at loading and leave the bytes as they were.
TEST_P(RefusesFramesOfDifferentSizes, RatherThanKeepingOnlyTheFirst) {
  TempTree tree;
  const std::string path = tree.at(GetParam().name);
  if (std::string(GetParam().how) == "apng") {
    tree.file(GetParam().name, animated_png());
  } else {
    save_as(plain_image(32, 32, {255, 0, 0}), tree.at("big.png"), "png");
    save_as(plain_image(16, 16, {0, 0, 255}), tree.at("small.png"), "png");
    convert({tree.at("big.png"), tree.at("small.png"), std::string(GetParam().how) + ":" + path});
  }
  const std::string before = file_bytes(path);

  const RotateResult result = rotate_image(path, 90);

  EXPECT_FALSE(result.success);
  EXPECT_TRUE(result.error && starts_with(*result.error, "Erreur de chargement: ")) << result.error.value_or("");
  EXPECT_EQ(file_bytes(path), before);
}

// The same patched PNG bytes are tried under a .png and an .apng name.
INSTANTIATE_TEST_SUITE_P(Table, RefusesFramesOfDifferentSizes,
                         testing::Values(RefusedRow{"sizes.ico", "ICO"}, RefusedRow{"pages.tif", "TIFF"},
                                         RefusedRow{"moving.png", "apng"}, RefusedRow{"moving.apng", "apng"}),
                         [](const auto& info) { return test_name(info.param.name, info.index); });

// ---- pixel layouts ----

struct LayoutRow {
  // Test name suffix, the extension to save under, the maker of the source picture, and the band
  // count and pixel format expected once it is written turned.
  const char* name;
  const char* extension;
  VImage (*make)();
  int bands;
  VipsBandFormat format;
};

// Multiplying 8-bit values by 257 spreads 0..255 over 0..65535 (255 × 257 = 65535). A constant
// 16-bit alpha is added, and the RGB16 interpretation makes savers keep 16 bits.
VImage rgba16() {
  VImage rgb = (corners_image().cast(VIPS_FORMAT_USHORT) * 257).cast(VIPS_FORMAT_USHORT);
  return rgb.bandjoin_const({40000})
      .cast(VIPS_FORMAT_USHORT)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
}
VImage grey8() { return corners_image().colourspace(VIPS_INTERPRETATION_B_W); }
VImage grey16() { return corners_image().colourspace(VIPS_INTERPRETATION_GREY16); }
// A constant alpha of 128, cast back to 8 bits.
VImage rgba8() { return corners_image().bandjoin_const({128}).cast(VIPS_FORMAT_UCHAR); }

class KeepsThePixelLayout : public testing::TestWithParam<LayoutRow> {};

// The source is 40 x 30, so any quarter turn must give width 30, whatever the layout.
TEST_P(KeepsThePixelLayout, WhereTheFormatHoldsIt) {
  const LayoutRow& row = GetParam();
  TempTree tree;
  const std::string path = tree.at(std::string("layout.") + row.extension);
  save_as(row.make(), path, row.extension);

  const RotateResult result = rotate_image(path, 90);

  ASSERT_TRUE(result.success) << result.error.value_or("");
  const VImage written = load_written(path);
  EXPECT_EQ(written.bands(), row.bands);
  EXPECT_EQ(written.format(), row.format);
  EXPECT_EQ(written.width(), 30);
}

INSTANTIATE_TEST_SUITE_P(Table, KeepsThePixelLayout,
                         testing::Values(LayoutRow{"png_rgba16", "png", rgba16, 4, VIPS_FORMAT_USHORT},
                                         LayoutRow{"tif_grey16", "tif", grey16, 1, VIPS_FORMAT_USHORT},
                                         LayoutRow{"webp_rgba", "webp", rgba8, 4, VIPS_FORMAT_UCHAR},
                                         // A JPEG encoded anew (30 rows end in a partial row of blocks,
                                         // which a quarter turn cannot keep exact) is 8-bit RGB.
                                         LayoutRow{"jpg_grey", "jpg", grey8, 3, VIPS_FORMAT_UCHAR}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
