// Screen pictures, full-size tiles and thumbnails made natively: sizes, orientation, transparency,
// and the files that are refused before any pixel is decoded.
#include "files/shrink.h"

#include <fstream>

#include <gtest/gtest.h>

#include "files/pixel_limit.h"
#include "image_fixtures.h"
#include "update_fixtures.h"

namespace {

using app_lib::PictureSize;
using image_fixtures::VImage;

// A natural picture size and the size its thumbnail must have.
struct SizeRow {
  PictureSize natural, thumbnail;
};

class ThumbnailSize : public testing::TestWithParam<SizeRow> {};

TEST_P(ThumbnailSize, LongestEdgeBecomes300AndSmallPicturesStay) {
  const PictureSize got = app_lib::thumbnail_size_for(GetParam().natural);
  EXPECT_EQ(got.width, GetParam().thumbnail.width);
  EXPECT_EQ(got.height, GetParam().thumbnail.height);
}

// The longer side becomes 300 and the other is scaled in proportion to the nearest whole pixel:
// 601 x 401 gives 300 x 200 (about 200.2), 1000 x 5 gives 300 x 2 (1.5), and 1000 x 1 gives 300 x
// 0 (0.3). A picture whose longer side is already at most 300 keeps its size, as 200 x 100 does.
INSTANTIATE_TEST_SUITE_P(Rule, ThumbnailSize,
                         testing::Values(SizeRow{{4000, 3000}, {300, 225}}, SizeRow{{3000, 4000}, {225, 300}},
                                         SizeRow{{1000, 1000}, {300, 300}}, SizeRow{{200, 100}, {200, 100}},
                                         SizeRow{{1000, 1}, {300, 0}}, SizeRow{{601, 401}, {300, 200}},
                                         SizeRow{{1000, 5}, {300, 2}}));

// A text given to declares_entities, and whether it must be refused.
struct EntityRow {
  const char* text;
  bool refused;
};

class Entities : public testing::TestWithParam<EntityRow> {};

TEST_P(Entities, OnlyEntityDeclarationsInADoctypeAreRefused) {
  EXPECT_EQ(app_lib::declares_entities(GetParam().text), GetParam().refused) << GetParam().text;
}

// An external DOCTYPE with no internal subset passes, and so does a subset holding only ATTLIST.
// Any ENTITY declaration inside a subset is refused, and so is a subset whose closing bracket is
// never found. An escaped "&lt;!ENTITY" in the content is not a declaration.
INSTANTIATE_TEST_SUITE_P(
    Prologues, Entities,
    testing::Values(EntityRow{"<svg xmlns='http://www.w3.org/2000/svg'/>", false},
                    EntityRow{"<?xml version='1.0'?><!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
                              "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'><svg/>",
                              false},
                    EntityRow{"<!DOCTYPE svg [<!ENTITY a 'aaaa'><!ENTITY b '&a;&a;'>]><svg>&b;</svg>", true},
                    EntityRow{"<!DOCTYPE svg [<!ATTLIST svg x CDATA #IMPLIED>]><svg/>", false},
                    EntityRow{"<!DOCTYPE svg [ <!ELEMENT svg ANY> ", true},  // its end lies beyond the head
                    EntityRow{"<svg><text>&lt;!ENTITY</text></svg>", false}));

// Gives each test its own temporary folder. file() names a path inside it, and write() stores raw
// bytes there in binary mode and returns that path.
class Shrink : public testing::Test {
 protected:
  update_fixtures::TempDir dir;
  std::string file(const char* name) { return dir.path + "/" + name; }
  std::string write(const char* name, const std::string& bytes) {
    std::ofstream(file(name), std::ios::binary) << bytes;
    return file(name);
  }
};

// Fitting 400 x 300 into a 100 x 100 box uses the smaller factor, 100/400 = 0.25, which gives 100
// x 75. natural still reports 400 x 300, and the top-left pixel keeps the first corner colour.
TEST_F(Shrink, ScreenPictureFitsTheBoxAndReportsTheWholeSize) {
  const std::string photo = file("photo.jpg");
  image_fixtures::save_as(image_fixtures::corners_image(400, 300), photo, "jpg");
  const app_lib::ScreenPicture picture = app_lib::shrink_to_box(photo, {100, 100});
  EXPECT_EQ(picture.mime, "image/jpeg");
  EXPECT_EQ(picture.natural.width, 400);
  EXPECT_EQ(picture.natural.height, 300);
  const VImage shown = VImage::new_from_buffer(picture.bytes.data(), picture.bytes.size(), "");
  EXPECT_EQ(shown.width(), 100);
  EXPECT_EQ(shown.height(), 75);
  EXPECT_TRUE(image_fixtures::near(shown.getpoint(1, 1), image_fixtures::kCorners[0]));
}

// A 40 x 30 picture in a 1920 x 1080 box stays 40 wide. The alpha band added by bandjoin(128)
// survives as a fourth band, carried in PNG.
TEST_F(Shrink, ScreenPictureIsNeverEnlargedAndKeepsTransparency) {
  const std::string drawing = file("drawing.png");
  image_fixtures::corners_image(40, 30).bandjoin(128).pngsave(drawing.c_str());
  const app_lib::ScreenPicture picture = app_lib::shrink_to_box(drawing, {1920, 1080});
  EXPECT_EQ(picture.mime, "image/png");
  const VImage shown = VImage::new_from_buffer(picture.bytes.data(), picture.bytes.size(), "");
  EXPECT_EQ(shown.width(), 40);
  EXPECT_EQ(shown.bands(), 4);
}

// Orientation 6 swaps the sides: natural becomes 300 x 400, and the thumbnail follows the same
// turn, giving 225 x 300 by the thumbnail rule.
TEST_F(Shrink, OrientationIsAppliedToSizeAndPixels) {
  const std::string photo = file("turned.jpg");
  VImage tagged = image_fixtures::corners_image(400, 300).copy();
  tagged.set(VIPS_META_ORIENTATION, 6);  // shown turned a quarter clockwise
  tagged.jpegsave(photo.c_str());
  const app_lib::ScreenPicture picture = app_lib::shrink_to_box(photo, {1000, 1000});
  EXPECT_EQ(picture.natural.width, 300);
  EXPECT_EQ(picture.natural.height, 400);
  const VImage shown = VImage::new_from_buffer(picture.bytes.data(), picture.bytes.size(), "");
  EXPECT_EQ(shown.width(), 300);
  // The top-left corner of the turned picture was the bottom-left one of the stored picture.
  EXPECT_TRUE(image_fixtures::near(shown.getpoint(2, 2), image_fixtures::kCorners[3]));
  const std::vector<uint8_t> jpeg = app_lib::thumbnail_jpeg(photo);
  const VImage thumb = VImage::new_from_buffer(jpeg.data(), jpeg.size(), "");
  EXPECT_EQ(thumb.width(), 225);
  EXPECT_EQ(thumb.height(), 300);
}

// A fully transparent 600 x 400 PNG gives a JPEG thumbnail of 300 x 200. JPEG has no alpha, so the
// pixels come out black within 2 levels.
TEST_F(Shrink, ThumbnailIsAJpegOfTheRuleSizeWithTransparencyOnBlack) {
  const std::string drawing = file("clear.png");
  VImage::black(600, 400, VImage::option()->set("bands", 4)).cast(VIPS_FORMAT_UCHAR).pngsave(drawing.c_str());
  const std::vector<uint8_t> jpeg = app_lib::thumbnail_jpeg(drawing);
  const VImage thumb = VImage::new_from_buffer(jpeg.data(), jpeg.size(), "");
  EXPECT_EQ(image_fixtures::written_format(thumb), "jpegload_buffer");
  EXPECT_EQ(thumb.width(), 300);
  EXPECT_EQ(thumb.height(), 200);
  EXPECT_TRUE(image_fixtures::near(thumb.getpoint(150, 100), {0, 0, 0}, 2));
}

TEST_F(Shrink, AnAnimationOverTheBudgetOfTheWebViewIsAStillPicture) {
  struct Row {
    const char* name;
    std::string bytes;
    int frames;
    bool still;
  };
  // Frames of their own colours: an encoder merges frames that are the same.
  const std::vector<VImage> pages{image_fixtures::plain_image(40, 30, {200, 30, 30}),
                                  image_fixtures::plain_image(40, 30, {30, 200, 30}),
                                  image_fixtures::plain_image(40, 30, {30, 30, 200})};
  // The three 40 x 30 frames are stacked top to bottom into one 40 x 90 image. A page height of 30
  // marks each 30-row slice as a frame.
  VImage strip = VImage::arrayjoin(pages, VImage::option()->set("across", 1)).copy();
  strip.set(VIPS_META_PAGE_HEIGHT, 30);
  const Row rows[] = {
      {"small.gif", image_fixtures::encoded(strip, ".gif"), 3, false},
      {"small.webp", image_fixtures::encoded(strip, ".webp"), 3, false},
      // A document's pages are never animated: no budget for them.
      {"pages.tif", image_fixtures::encoded(strip, ".tif"), 3, false},
      // 69 KB of one-pixel frames on a picture of 4000 x 4000 pixels, which the web view composes
      // 3,000 times (the decoder here takes so large a picture for a broken one, and gives its
      // frames' own size).
      {"bomb.gif", image_fixtures::gif_of_tiny_frames(4000, 4000, 3000), 3000, true},
      // Exactly at the budget, and one frame more.
      {"at-budget.gif", image_fixtures::gif_of_tiny_frames(1000, 1000, 1000), 1000, false},
      {"over-budget.gif", image_fixtures::gif_of_tiny_frames(1000, 1000, 1001), 1001, true},
  };
  // Each file is written under its name and shrunk into a 200 x 200 box. The frame count is
  // reported even when an over-budget animation is made still.
  for (const Row& row : rows) {
    const app_lib::ScreenPicture picture = app_lib::shrink_to_box(write(row.name, row.bytes), {200, 200});
    EXPECT_EQ(picture.frames, row.frames) << row.name;
    EXPECT_EQ(picture.still, row.still) << row.name;
  }
  // The budget depends on width, height and frame count. 1000 x 1000 x 1000 is just inside it, and
  // 2^32 x 2^32 must be refused even though its 64-bit product comes out as 0.
  EXPECT_TRUE(app_lib::animation_within_budget(1000, 1000, 1000));
  EXPECT_FALSE(app_lib::animation_within_budget(uint64_t(1) << 32, uint64_t(1) << 32, 1));  // wraps when multiplied
}

// A refused file: the name it is written under, its bytes, and text the CodecError message must
// contain. An empty reason matches any message, since find("") returns 0.
struct RefusedRow {
  const char* name;
  std::string bytes;
  const char* reason;
};

// Uses the Shrink fixture for its temporary folder and takes a RefusedRow as its parameter.
class Refused : public Shrink, public testing::WithParamInterface<RefusedRow> {};

TEST_P(Refused, BeforeAnyPixelIsDecoded) {
  const std::string path = write(GetParam().name, GetParam().bytes);
  // Unary plus turns each captureless lambda into a plain function pointer, so the three can share
  // one type in the initializer list. Each of the three entry points is then tried on the same
  // file.
  for (auto attempt : {+[](const std::string& p) {
                         app_lib::shrink_to_box(p, {800, 600});
                       },
                       +[](const std::string& p) { app_lib::thumbnail_jpeg(p); },
                       +[](const std::string& p) { app_lib::decode_full_picture(p); }}) {
    // If the call returns without throwing, the file was accepted, and the test fails.
    try {
      attempt(path);
      ADD_FAILURE() << "accepted " << GetParam().name;
    } catch (const app_lib::CodecError& e) {
      EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
    }
  }
}

// The PGM header declares 20000 x 20000 = 400 million pixels, twice the limit, with only two pixel
// bytes behind it, so the refusal must come from the header alone. Names are built by test_name
// from the file name and the row index.
INSTANTIATE_TEST_SUITE_P(Files, Refused,
                         testing::Values(RefusedRow{"empty.gif", "", "empty"}, RefusedRow{"empty.webp", "", "empty"},
                                         RefusedRow{"bomb.svg",
                                                    "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'xxxxxxxxxx'>"
                                                    "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>]>"
                                                    "<svg xmlns='http://www.w3.org/2000/svg'><text>&b;</text></svg>",
                                                    "entities"},
                                         // A header claiming 20000 x 20000 pixels, with no pixel data behind it.
                                         RefusedRow{"huge.pgm", "P5\n20000 20000\n255\n\x01\x02",
                                                    "more than the 200 megapixels"},
                                         RefusedRow{"text.jpg", "not a picture at all", ""}),
                         [](const auto& info) { return test_name(info.param.name, info.index); });

// While the flag is false, the 2000 x 1500 photo comes out 100 wide. Once the flag is set before
// the call, the same call throws CodecError instead of giving a picture.
TEST_F(Shrink, AScreenPictureStopsWhenItIsNoLongerWanted) {
  const std::string photo = file("photo.jpg");
  image_fixtures::save_as(image_fixtures::corners_image(2000, 1500), photo, "jpg");
  std::atomic<bool> stop{false};
  EXPECT_EQ(app_lib::shrink_to_box(photo, {100, 100}, &stop).shown.width, 100);
  stop = true;  // a newer picture was asked for meanwhile
  EXPECT_THROW(app_lib::shrink_to_box(photo, {100, 100}, &stop), app_lib::CodecError);
}

// A folder path is given where a picture file is expected, and must throw CodecError.
TEST_F(Shrink, AFolderIsNotAPicture) { EXPECT_THROW(app_lib::shrink_to_box(dir.path, {10, 10}), app_lib::CodecError); }

// Decodes a tile's encoded bytes back into an image. copy_memory renders it now, while the tile's
// byte vector is still alive; without it, the lazily loaded image would read that buffer after it
// is freed.
VImage tile_image(const app_lib::FullPicture& picture, app_lib::TileAddress address) {
  const app_lib::ScreenPicture tile = app_lib::picture_tile(picture, address);
  return VImage::new_from_buffer(tile.bytes.data(), tile.bytes.size(), "").copy_memory();
}

// A picture whose every pixel tells where it lies: red its column, green its row (both modulo
// 256), blue 255 - red; opaque, with an alpha band so that tiles come as lossless PNG.
VImage positions_image(int width, int height) {
  // xyz gives a two-band image holding each pixel's x and y. Taking the remainder by 256 keeps
  // both within one byte.
  const VImage xy = VImage::xyz(width, height);
  const VImage x = xy[0].remainder_const({256}), y = xy[1].remainder_const({256});
  return x.bandjoin(y)
      .bandjoin(x.linear(-1, 255))
      .bandjoin_const({255})
      .cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// A tile case: its address as level, column and row, its expected size, and its first pixel's
// place at level 0. The place holds x in width and y in height.
struct TileRow {
  app_lib::TileAddress address;
  PictureSize size;      // of the tile
  PictureSize position;  // of the tile's first pixel in the whole picture, at level 0
};

class Tiles : public Shrink, public testing::WithParamInterface<TileRow> {};

// 1,100 x 600 pixels: three columns (512, 512, 76) and two rows (512, 88) of tiles at full size.
TEST_P(Tiles, CutTheFullSizeDecodeIntoSquaresFromTheTopLeft) {
  const std::string path = file("positions.png");
  positions_image(1100, 600).pngsave(path.c_str());
  const app_lib::FullPictureHandle picture = app_lib::decode_full_picture(path);
  const app_lib::ScreenPicture tile = app_lib::picture_tile(*picture, GetParam().address);
  EXPECT_EQ(tile.mime, "image/png");
  EXPECT_EQ(tile.natural.width, 1100);
  EXPECT_EQ(tile.natural.height, 600);
  EXPECT_EQ(tile.shown.width, GetParam().size.width);
  EXPECT_EQ(tile.shown.height, GetParam().size.height);
  const VImage shown = tile_image(*picture, GetParam().address);
  ASSERT_EQ(shown.width(), GetParam().size.width);
  ASSERT_EQ(shown.height(), GetParam().size.height);
  // Below level 0 the pixels are resampled, so only the sizes are checked.
  if (GetParam().address.level != 0) return;
  // At full size every pixel is the file's own.
  const VImage expected = positions_image(1100, 600).crop(GetParam().position.width, GetParam().position.height,
                                                          shown.width(), shown.height());
  // The != mask is 255 wherever any band differs, so a maximum of 0 means every pixel of the tile
  // is exact.
  EXPECT_EQ((shown != expected).max(), 0.0);
}

// Tiles are 512-pixel squares counted from the top left, and each level halves both sides,
// rounding up. At level 0, column 2 starts at 1024 and is 1100 - 1024 = 76 wide, and row 1 starts
// at 512 and is 600 - 512 = 88 high. At level 3 the picture is 1100/8 = 137.5, rounded up to 138,
// by 600/8 = 75.
INSTANTIATE_TEST_SUITE_P(Addresses, Tiles,
                         testing::Values(TileRow{{0, 0, 0}, {512, 512}, {0, 0}},
                                         TileRow{{0, 2, 0}, {76, 512}, {1024, 0}},
                                         TileRow{{0, 1, 1}, {512, 88}, {512, 512}},
                                         TileRow{{0, 2, 1}, {76, 88}, {1024, 512}},
                                         // Half size, 550 x 300: two columns (512, 38), one row.
                                         TileRow{{1, 1, 0}, {38, 300}, {1024, 0}},
                                         // An eighth, 138 x 75 (sides rounded up): one tile.
                                         TileRow{{3, 0, 0}, {138, 75}, {0, 0}}));

// A JPEG source gives JPEG tiles, whereas the positions picture with alpha gave PNG. At level 2,
// 1200 x 800 becomes 300 x 200 in one tile. Corner samples allow a difference of 60, because
// blocks that small blend with the background.
TEST_F(Shrink, TilesOfASmallerLevelShowThePictureSmaller) {
  const std::string photo = file("corners.jpg");
  image_fixtures::save_as(image_fixtures::corners_image(1200, 800), photo, "jpg");
  const app_lib::FullPictureHandle picture = app_lib::decode_full_picture(photo);
  EXPECT_EQ(app_lib::picture_tile(*picture, {0, 0, 0}).mime, "image/jpeg");
  // At a quarter, 300 x 200: the 10 px corner blocks are 2 or 3 px wide.
  const VImage quarter = tile_image(*picture, {2, 0, 0});
  ASSERT_EQ(quarter.width(), 300);
  ASSERT_EQ(quarter.height(), 200);
  EXPECT_TRUE(image_fixtures::near(quarter.getpoint(0, 0), image_fixtures::kCorners[0], 60));
  EXPECT_TRUE(image_fixtures::near(quarter.getpoint(299, 199), image_fixtures::kCorners[2], 60));
  EXPECT_TRUE(image_fixtures::near(quarter.getpoint(150, 100), image_fixtures::kBackground, 10));
}

// Full-size tiles follow the orientation tag, as the screen picture does. The stored 600 x 300
// becomes 300 x 600, so the first tile is 300 x 512 and row 1 holds the remaining 88 rows.
TEST_F(Shrink, TheFullSizeDecodeIsUprightAsTheScreenPictureIs) {
  const std::string photo = file("turned.jpg");
  VImage tagged = image_fixtures::corners_image(600, 300).copy();
  tagged.set(VIPS_META_ORIENTATION, 6);  // shown turned a quarter clockwise: 300 x 600
  tagged.jpegsave(photo.c_str());
  const app_lib::FullPictureHandle picture = app_lib::decode_full_picture(photo);
  const app_lib::ScreenPicture top = app_lib::picture_tile(*picture, {0, 0, 0});
  EXPECT_EQ(top.natural.width, 300);
  EXPECT_EQ(top.natural.height, 600);
  EXPECT_EQ(top.shown.width, 300);
  EXPECT_EQ(top.shown.height, 512);
  // The top-left corner of the turned picture was the bottom-left one of the stored picture, the
  // bottom-left the bottom-right.
  EXPECT_TRUE(image_fixtures::near(tile_image(*picture, {0, 0, 0}).getpoint(2, 2), image_fixtures::kCorners[3]));
  // Row 1 is 88 rows high, so y = 85 lies just above the picture's bottom edge.
  EXPECT_TRUE(image_fixtures::near(tile_image(*picture, {0, 0, 1}).getpoint(2, 85), image_fixtures::kCorners[2]));
}

// For 600 x 300, level 0 has two columns and one row, so column 2 and row 1 lie outside. Level 1
// is 300 x 150, a single tile, so column 1 lies outside. Negative indices and levels deeper than
// kMostTileLevel are refused as well.
TEST_F(Shrink, ATileOutsideThePictureIsRefused) {
  const std::string path = file("small.png");
  image_fixtures::corners_image(600, 300).pngsave(path.c_str());
  const app_lib::FullPictureHandle picture = app_lib::decode_full_picture(path);
  for (const app_lib::TileAddress address :
       {app_lib::TileAddress{0, 2, 0}, app_lib::TileAddress{0, 0, 1}, app_lib::TileAddress{1, 1, 0},
        app_lib::TileAddress{-1, 0, 0}, app_lib::TileAddress{0, -1, 0},
        app_lib::TileAddress{app_lib::kMostTileLevel + 1, 0, 0}})
    EXPECT_THROW(app_lib::picture_tile(*picture, address), app_lib::CodecError)
        << address.level << " " << address.column << " " << address.row;
  // The smallest level still has its one tile.
  EXPECT_EQ(app_lib::picture_tile(*picture, {app_lib::kMostTileLevel, 0, 0}).shown.width, 1);
}

}  // namespace
