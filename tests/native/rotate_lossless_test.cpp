// A JPEG whose turn can be exact is turned without decoding it: no pixel changes, the file keeps
// its size and every marker; one whose partial blocks forbid it is decoded and encoded anew.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>

#include "files/rotate.h"
#include "fs_fixture.h"
#include "image_fixtures.h"

namespace {

using app_lib::rotate_image;
using app_lib::RotateResult;
using namespace image_fixtures;

// A photo-like picture: smooth structure and a little noise, 480 x 320 (whole 16 x 16 blocks).
VImage photo(int width = 480, int height = 320) {
  app_lib::ensure_codec_ready();
  std::vector<VImage> bands;
  for (int seed : {1, 2, 3})
    bands.push_back(VImage::perlin(width, height, VImage::option()->set("cell_size", 40)->set("seed", seed)));
  VImage rgb = VImage::bandjoin(bands).linear({100, 90, 80}, {128, 110, 100});
  rgb = rgb + VImage::gaussnoise(width, height, VImage::option()->set("sigma", 4)->set("seed", 7));
  return rgb.cast(VIPS_FORMAT_UCHAR).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Blocks of 8 x 8 pixels, each of one colour: their decoding is exact, whichever way they lie, so
// a turned file decodes to exactly the turned picture.
VImage flat_blocks(int width = 64, int height = 48) {
  app_lib::ensure_codec_ready();
  std::vector<uint8_t> pixels(size_t(width * height * 3));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c) {
        const int block = (y / 8) * (width / 8) + x / 8;
        pixels[(size_t(y) * width + x) * 3 + c] = uint8_t((block * (37 + 29 * c) + 50 * c) % 256);
      }
  return VImage(vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, 3, VIPS_FORMAT_UCHAR))
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

void save_jpeg(VImage image, const std::string& path, int orientation, bool halved_colour, int quality = 90,
               bool progressive = false) {
  image = image.copy();
  image.set(VIPS_META_ORIENTATION, orientation);
  image.jpegsave(path.c_str(),
                 VImage::option()
                     ->set("Q", quality)
                     ->set("interlace", progressive)
                     ->set("subsample_mode", halved_colour ? VIPS_FOREIGN_SUBSAMPLE_ON : VIPS_FOREIGN_SUBSAMPLE_OFF));
}

VipsAngle angle_for(int degrees) {
  return degrees == 90 ? VIPS_ANGLE_D90 : degrees == 180 ? VIPS_ANGLE_D180 : VIPS_ANGLE_D270;
}

// The file's picture as it is meant to be seen, turned by `degrees`: what the rotation must show.
VImage seen_turned(const std::string& path, int degrees) {
  return VImage::new_from_file(path.c_str()).autorot().rot(angle_for(degrees)).copy_memory();
}

struct Difference {
  double largest, mean;
};

Difference difference(const VImage& a, const VImage& b) {
  const VImage d = (a.cast(VIPS_FORMAT_INT) - b.cast(VIPS_FORMAT_INT)).abs();
  return {d.max(), d.avg()};
}

double size_change(const std::string& before, const std::string& after) {
  return std::abs(double(after.size()) / double(before.size()) - 1);
}

std::string field(const VImage& image, const char* name) {
  return image.get_typeof(name) != 0 ? image.get_string(name) : "";
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// ---- every orientation, every turn the page sends ----

class LosslessTurn : public testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(LosslessTurn, ShowsTheSeenPictureTurnedWithNoPixelChangedAndKeepsTheSize) {
  const auto [orientation, degrees] = GetParam();
  TempTree tree;
  const std::string blocks = tree.at("blocks.jpg");
  save_jpeg(flat_blocks(), blocks, orientation, false, 100);
  const VImage expected_blocks = seen_turned(blocks, degrees);
  const std::string camera = tree.at("camera.jpg");
  save_jpeg(photo(), camera, orientation, true);
  const VImage expected_photo = seen_turned(camera, degrees);
  const std::string camera_before = file_bytes(camera);

  for (const std::string& path : {blocks, camera}) {
    const RotateResult result = rotate_image(path, degrees);
    ASSERT_TRUE(result.success) << result.error.value_or("");
  }

  const VImage turned_blocks = VImage::new_from_file(blocks.c_str());
  ASSERT_EQ(turned_blocks.width(), expected_blocks.width());
  ASSERT_EQ(turned_blocks.height(), expected_blocks.height());
  EXPECT_EQ(difference(turned_blocks, expected_blocks).largest, 0);
  EXPECT_EQ(turned_blocks.get_int(VIPS_META_ORIENTATION), 1);

  // A photo's blocks decode with rounding that depends on how they lie: a few values differ by a
  // step or two from the decoded picture turned (as after any exact turn of a JPEG).
  const VImage turned_photo = VImage::new_from_file(camera.c_str());
  ASSERT_EQ(turned_photo.width(), expected_photo.width());
  const Difference off = difference(turned_photo, expected_photo);
  EXPECT_LE(off.largest, 4);
  EXPECT_LT(off.mean, 0.3);
  EXPECT_LT(size_change(camera_before, file_bytes(camera)), 0.03) << "the file keeps its size";
  EXPECT_TRUE(starts_with(field(turned_photo, "exif-ifd0-Orientation"), "1 "))
      << field(turned_photo, "exif-ifd0-Orientation");
}

INSTANTIATE_TEST_SUITE_P(Table, LosslessTurn, testing::Combine(testing::Range(1, 9), testing::Values(90, 180, -90)),
                         [](const auto& info) {
                           const int degrees = std::get<1>(info.param);
                           return "orientation_" + std::to_string(std::get<0>(info.param)) + "_" +
                                  (degrees < 0 ? "minus" : "") + std::to_string(std::abs(degrees));
                         });

// ---- turned there and back: the same picture ----

struct BackRow {
  const char* name;
  int width, height;
  bool halved_colour;
  int there, back;
};

class TurnedThereAndBack : public testing::TestWithParam<BackRow> {};

TEST_P(TurnedThereAndBack, IsTheSamePictureToTheLastPixel) {
  const BackRow& row = GetParam();
  TempTree tree;
  const std::string path = tree.at("photo.jpg");
  save_jpeg(photo(row.width, row.height), path, 1, row.halved_colour);
  const std::string before = file_bytes(path);
  const VImage original = VImage::new_from_file(path.c_str()).copy_memory();

  ASSERT_TRUE(rotate_image(path, row.there).success);
  ASSERT_TRUE(rotate_image(path, row.back).success);

  const VImage after = VImage::new_from_file(path.c_str());
  ASSERT_EQ(after.width(), original.width());
  ASSERT_EQ(after.height(), original.height());
  EXPECT_EQ(difference(after, original).largest, 0);
  EXPECT_LT(size_change(before, file_bytes(path)), 0.03);
}

INSTANTIATE_TEST_SUITE_P(Table, TurnedThereAndBack,
                         testing::Values(BackRow{"right_then_left", 480, 320, true, 90, -90},
                                         BackRow{"half_twice", 480, 320, true, 180, 180},
                                         BackRow{"left_then_right", 480, 320, true, -90, 90},
                                         // 8 x 8 blocks, a width of whole blocks and a height that is not: turning left
                                         // moves the partial bottom row of blocks to the right edge, where it may stay.
                                         BackRow{"partial_rows_left_then_right", 480, 300, false, -90, 90}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what the file keeps ----

TEST(LosslessTurnKeeps, EveryMarkerAndSetsTheOrientationAndSizesOfItsExif) {
  TempTree tree;
  const std::string path = tree.at("photo.jpg");
  VImage picture = photo().copy();
  picture.set("exif-ifd0-Make", "VarloCam");
  picture.set("exif-ifd2-DateTimeOriginal", "2021:05:04 10:11:12");
  picture.set("exif-ifd3-GPSLatitudeRef", "N");
  picture.set("exif-ifd3-GPSLatitude", "48/1 51/1 2400/100");
  VipsBlob* profile = VImage::profile_load("srgb");
  const auto* area = reinterpret_cast<const VipsArea*>(profile);
  const std::string profile_bytes(static_cast<const char*>(area->data), area->length);
  vips_image_set_blob_copy(picture.get_image(), VIPS_META_ICC_NAME, area->data, area->length);
  vips_area_unref(reinterpret_cast<VipsArea*>(profile));
  save_jpeg(picture, path, 6, true);  // stored sideways: seen 320 x 480
  const std::string before = file_bytes(path);

  ASSERT_TRUE(rotate_image(path, 90).success);

  const VImage written = VImage::new_from_file(path.c_str());
  EXPECT_EQ(written.width(), 480);
  EXPECT_EQ(written.height(), 320);
  EXPECT_LT(size_change(before, file_bytes(path)), 0.03) << "not encoded anew";
  EXPECT_EQ(written.get_int(VIPS_META_ORIENTATION), 1);
  EXPECT_TRUE(starts_with(field(written, "exif-ifd0-Orientation"), "1 "));
  EXPECT_TRUE(starts_with(field(written, "exif-ifd2-PixelXDimension"), "480 "))
      << field(written, "exif-ifd2-PixelXDimension");
  EXPECT_TRUE(starts_with(field(written, "exif-ifd2-PixelYDimension"), "320 "))
      << field(written, "exif-ifd2-PixelYDimension");
  EXPECT_TRUE(starts_with(field(written, "exif-ifd0-Make"), "VarloCam"));
  EXPECT_TRUE(starts_with(field(written, "exif-ifd2-DateTimeOriginal"), "2021:05:04 10:11:12"));
  EXPECT_TRUE(starts_with(field(written, "exif-ifd3-GPSLatitude"), "48/1 51/1 2400/100"));
  size_t length = 0;
  const void* icc = written.get_blob(VIPS_META_ICC_NAME, &length);
  EXPECT_EQ(std::string(static_cast<const char*>(icc), length), profile_bytes);
}

TEST(LosslessTurnKeeps, ProgressiveScansAndAGreyPicture) {
  TempTree tree;
  const std::string progressive = tree.at("progressive.jpg");
  save_jpeg(photo(), progressive, 1, true, 90, true);
  const std::string grey = tree.at("grey.jpg");
  save_jpeg(photo().colourspace(VIPS_INTERPRETATION_B_W), grey, 1, false);
  const std::string before = file_bytes(progressive);

  ASSERT_TRUE(rotate_image(progressive, 90).success);
  ASSERT_TRUE(rotate_image(grey, 90).success);

  EXPECT_EQ(VImage::new_from_file(progressive.c_str()).get_int("interlaced"), 1);
  EXPECT_LT(size_change(before, file_bytes(progressive)), 0.03);
  // Nothing is decoded: a grey picture stays one band, with nothing added to it.
  EXPECT_EQ(VImage::new_from_file(grey.c_str()).bands(), 1);
}

// ---- where the turn cannot be exact ----

struct InexactRow {
  const char* name;
  int width, height;
  bool halved_colour;
  int degrees;
};

class InexactTurn : public testing::TestWithParam<InexactRow> {};

TEST_P(InexactTurn, IsEncodedAnewWholeWithEveryEdgeInPlace) {
  const InexactRow& row = GetParam();
  TempTree tree;
  const std::string path = tree.at("odd.jpg");
  save_jpeg(photo(row.width, row.height), path, 1, row.halved_colour);
  const VImage expected = seen_turned(path, row.degrees);

  const RotateResult result = rotate_image(path, row.degrees);

  ASSERT_TRUE(result.success) << result.error.value_or("");
  const VImage written = VImage::new_from_file(path.c_str());
  EXPECT_EQ(written.width(), expected.width()) << "no edge is cut off";
  EXPECT_EQ(written.height(), expected.height());
  // A partial block left where it was would show its strip at the wrong edge.
  const Difference off = difference(written, expected);
  EXPECT_LE(off.largest, 16);
  EXPECT_LT(off.mean, 1);
  EXPECT_EQ(written.get_int(VIPS_META_ORIENTATION), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, InexactTurn,
                         testing::Values(
                             // 16 x 16 blocks: partial blocks at the bottom (30 rows) and the right (44 columns).
                             InexactRow{"bottom_partial_right", 48, 30, true, 90},
                             InexactRow{"right_partial_left", 44, 32, true, -90},
                             InexactRow{"both_partial_half", 44, 30, true, 180},
                             // 8 x 8 blocks: 30 rows leave a partial row.
                             InexactRow{"bottom_partial_right_full_colour", 40, 30, false, 90}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LosslessTurnOfADamagedFile, IsRefusedAndTheFileKeepsItsBytes) {
  TempTree tree;
  save_jpeg(photo(), tree.at("whole.jpg"), 1, true);
  const std::string whole = file_bytes(tree.at("whole.jpg"));
  tree.file("cut.jpg", whole.substr(0, whole.size() / 2));

  const RotateResult result = rotate_image(tree.at("cut.jpg"), 90);

  EXPECT_FALSE(result.success);
  EXPECT_TRUE(result.error && starts_with(*result.error, "Erreur de chargement: ")) << result.error.value_or("");
  EXPECT_EQ(file_bytes(tree.at("cut.jpg")), whole.substr(0, whole.size() / 2));
}

}  // namespace
