// The picture library as the core loads it: found beside the file that loads it, its functions
// answering as the linked ones do.
#include "files/picture_library.h"

#include <gtest/gtest.h>

#include "files/image_codec.h"
#include "image_fixtures.h"
#include "update_fixtures.h"

namespace {

// loaded_from is the path of the file that loads the library; library is the path expected beside
// it.
struct PathRow {
  const char* loaded_from;
  const char* library;
};

class PictureLibraryPath : public testing::TestWithParam<PathRow> {};

TEST_P(PictureLibraryPath, IsBesideTheLoadingFile) {
  EXPECT_EQ(app_lib::picture_library_path(GetParam().loaded_from), GetParam().library);
}

// Only the folder of loaded_from is kept. A bare file name, which has no folder, gives "./" as the
// folder.
INSTANTIATE_TEST_SUITE_P(Places, PictureLibraryPath,
                         testing::Values(PathRow{"/opt/varlo/lib/varlo-viewer/libvarlo-viewer-core.so",
                                                 "/opt/varlo/lib/varlo-viewer/libvarlo-viewer-pictures.so"},
                                         PathRow{"/home/u/build/native_tests",
                                                 "/home/u/build/libvarlo-viewer-pictures.so"},
                                         PathRow{"native_tests", "./libvarlo-viewer-pictures.so"}));

TEST(PictureLibrary, LoadedFromBesideTheTestsItShrinksRotatesAndCutsTiles) {
  update_fixtures::TempDir dir;
  const std::string path = dir.path + "/photo.png";
  app_lib::ensure_codec_ready();
  image_fixtures::save_as(image_fixtures::corners_image(40, 30), path, "png");
  const app_lib::PictureFunctions& pictures = app_lib::picture_functions();

  // A 40×30 PNG shrunk into a 20×20 box keeps its aspect ratio: it becomes 20 wide and 20×30/40 =
  // 15 high.
  const app_lib::ScreenPicture picture = pictures.shrink_to_box(path, {20, 20}, nullptr);
  EXPECT_EQ(picture.natural.width, 40);
  EXPECT_EQ(picture.shown.width, 20);
  EXPECT_EQ(picture.shown.height, 15);
  EXPECT_FALSE(pictures.thumbnail_jpeg(path).empty());
  EXPECT_TRUE(pictures.rotate_image(path, 90).success);
  // After rotate_image by 90 the file on disk is 30×40, so its natural width is now 30.
  EXPECT_EQ(pictures.shrink_to_box(path, {100, 100}, nullptr).natural.width, 30);
  const app_lib::FullPictureHandle full = pictures.decode_full_picture(path);
  // The tile at {0, 0, 0} of the rotated 30×40 picture reports a shown height of 40.
  EXPECT_EQ(pictures.picture_tile(*full, {0, 0, 0}).shown.height, 40);
  // The library's failures reach the core as the exceptions it catches.
  EXPECT_THROW(pictures.shrink_to_box(dir.path + "/missing.png", {10, 10}, nullptr), std::exception);
}

}  // namespace
