// The executable's first picture: the page's layout file, where the page places a picture, the
// decode scale, the EXIF orientation, the colour profile and the decode itself (the same picture as
// the screen picture the page shows next), and where the core library is looked for.
#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "colour_fixtures.h"
#include "files/shrink.h"
#include "image_fixtures.h"
#include "launcher/core_library.h"
#include "launcher/jpeg_picture.h"
#include "launcher/page_layout.h"
#include "launcher/placement.h"
#include "launcher/png_picture.h"
#include "launcher/quick_picture.h"

namespace {

using launcher::Box;
using launcher::PageLayout;
using launcher::Size;

struct LayoutCase {
  const char* text;
  PageLayout expected;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.text; }

class LayoutFile : public testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutFile, ReadsEachValueOrKeepsItsDefault) {
  const LayoutCase& c = GetParam();
  PageLayout got = launcher::parse_page_layout(c.text);
  EXPECT_EQ(got.toolbar_height, c.expected.toolbar_height);
  EXPECT_EQ(got.sidebar_visible, c.expected.sidebar_visible);
  EXPECT_EQ(got.sidebar_width, c.expected.sidebar_width);
  EXPECT_EQ(got.thumbnails_visible, c.expected.thumbnails_visible);
  EXPECT_EQ(got.thumbnails_height, c.expected.thumbnails_height);
  EXPECT_EQ(got.fit_mode, c.expected.fit_mode);
  EXPECT_EQ(got.window_width, c.expected.window_width);
  EXPECT_EQ(got.window_height, c.expected.window_height);
  EXPECT_EQ(got.pixel_ratio, c.expected.pixel_ratio);
  EXPECT_EQ(got.info_visible, c.expected.info_visible);
  ASSERT_EQ(got.toolbar.items.size(), c.expected.toolbar.items.size());
  for (size_t i = 0; i < got.toolbar.items.size(); ++i) {
    EXPECT_EQ(got.toolbar.items[i].width, c.expected.toolbar.items[i].width);
    EXPECT_EQ(got.toolbar.items[i].height, c.expected.toolbar.items[i].height);
  }
  EXPECT_EQ(got.toolbar.gap, c.expected.toolbar.gap);
  EXPECT_EQ(got.toolbar.padding_x, c.expected.toolbar.padding_x);
  EXPECT_EQ(got.toolbar.padding_y, c.expected.toolbar.padding_y);
  EXPECT_EQ(got.toolbar.min_height, c.expected.toolbar.min_height);
  EXPECT_EQ(got.toolbar.counter, c.expected.toolbar.counter);
  EXPECT_EQ(got.toolbar.counter_digits, c.expected.toolbar.counter_digits);
  EXPECT_EQ(got.toolbar.digit_width, c.expected.toolbar.digit_width);
}

PageLayout measured_toolbar(bool info_visible, int counter, int counter_digits) {
  PageLayout layout;
  layout.info_visible = info_visible;
  layout.toolbar = {{{36, 36}, {38.5, 17.25}}, 4, 32, 12, 48, counter, counter_digits, counter < 0 ? 0 : 7.5};
  return layout;
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayoutFile,
    testing::Values(
        LayoutCase{R"({"toolbarHeight":48,"sidebarVisible":true,"sidebarWidth":320,"thumbnailsVisible":false,)"
                   R"("thumbnailsHeight":140,"fitMode":true,"windowWidth":1280,"windowHeight":782,"pixelRatio":2})",
                   {48, true, 320, false, 140, true, 1280, 782, 2}},
        LayoutCase{R"({"fitMode":true})", {48, false, 280, true, 100, true}}, LayoutCase{"", {}},
        LayoutCase{"not json", {}}, LayoutCase{"[1,2]", {}},
        LayoutCase{R"({"sidebarWidth":"320","fitMode":"true","thumbnailsHeight":12.5})", {}},
        LayoutCase{R"({"sidebarWidth":-5,"toolbarHeight":1e9})", {}},
        LayoutCase{R"({"pixelRatio":1.5})", {}},  // GTK scales by whole factors only
        LayoutCase{R"({"pixelRatio":0})", {}}, LayoutCase{R"({"pixelRatio":9})", {}},
        LayoutCase{R"({"sidebarWidth":150,"unknown":1})", {48, false, 150, true, 100, false}},
        LayoutCase{R"({"infoVisible":true,"toolbar":{"items":[[36,36],[38.5,17.25]],"gap":4,"paddingX":32,)"
                   R"("paddingY":12,"minHeight":48,"counter":1,"counterDigits":2,"digitWidth":7.5}})",
                   measured_toolbar(true, 1, 2)},
        // A counter that is no item is no counter; a broken item leaves the toolbar unknown.
        LayoutCase{R"({"toolbar":{"items":[[36,36],[38.5,17.25]],"gap":4,"paddingX":32,)"
                   R"("paddingY":12,"minHeight":48,"counter":2,"counterDigits":2,"digitWidth":7.5}})",
                   measured_toolbar(false, -1, 0)},
        LayoutCase{R"({"toolbar":{"items":[[36,36],[38.5]],"gap":4}})", {}},
        LayoutCase{R"({"toolbar":{"items":[[36,-1]],"gap":4}})", {}},
        LayoutCase{R"({"toolbar":{"items":"36,36"}})", {}}),
    PrintedName());

struct PlacementCase {
  const char* name;
  PageLayout layout;
  Size window, picture;
  Box expected;
  Size screen;  // the screen picture the route makes for the page's box
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, PutsThePictureWhereThePageDoes) {
  const PlacementCase& c = GetParam();
  Box got = launcher::picture_box(c.layout, c.window, c.picture, c.layout.pixel_ratio);
  EXPECT_EQ(got.x, c.expected.x);
  EXPECT_EQ(got.y, c.expected.y);
  EXPECT_EQ(got.width, c.expected.width);
  EXPECT_EQ(got.height, c.expected.height);
  Size screen = launcher::screen_picture_size(c.layout, c.window, c.picture);
  EXPECT_EQ(screen.width, c.screen.width);
  EXPECT_EQ(screen.height, c.screen.height);
}

PageLayout fitting() {
  PageLayout layout;
  layout.fit_mode = true;
  return layout;
}

PageLayout with_sidebar() {
  PageLayout layout;
  layout.sidebar_visible = true;
  layout.sidebar_width = 200;
  return layout;
}

PageLayout doubled() {
  PageLayout layout;
  layout.pixel_ratio = 2;
  return layout;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    testing::Values(
        // 4000 x 3000 in an area of 1200 x 948: both modes give 0.3, 1200 x 900 under the toolbar.
        PlacementCase{"large_natural_size", {}, {1200, 948}, {4000, 3000}, {0, 48, 1200, 900}, {1200, 900}},
        PlacementCase{"large_fit", fitting(), {1200, 948}, {4000, 3000}, {0, 48, 1200, 900}, {1200, 900}},
        // 200 x 100: natural size stays 1, centred; fit mode enlarges it 6 times, its screen
        // picture never.
        PlacementCase{"small_natural_size", {}, {1200, 948}, {200, 100}, {500, 448, 200, 100}, {200, 100}},
        PlacementCase{"small_fit", fitting(), {1200, 948}, {200, 100}, {0, 198, 1200, 600}, {200, 100}},
        // Half pixels round as the web view snaps them: 1001 wide leaves 99.5 each side.
        PlacementCase{"odd_margin", {}, {1200, 948}, {1001, 500}, {100, 248, 1001, 500}, {1001, 500}},
        // 466.67 high: the placed box snaps its edges (65 to 531), the screen picture rounds up.
        PlacementCase{"rounded", {}, {700, 548}, {1200, 800}, {0, 65, 700, 466}, {700, 467}},
        // At scale 2 the edges snap to device pixels: 64.67 to 531.33 window pixels, 129 to 1063.
        PlacementCase{"device_pixels", doubled(), {700, 548}, {6000, 4000}, {0, 129, 1400, 934}, {1400, 933}},
        // 228.67 wide from 205.67: 411 to 869 in device pixels, where whole window pixels would give 456.
        PlacementCase{"half_pixels_at_scale_2", doubled(), {640, 391}, {2000, 3000}, {411, 96, 458, 686}, {457, 686}},
        PlacementCase{"sidebar_shown", with_sidebar(), {1200, 948}, {500, 400}, {450, 298, 500, 400}, {500, 400}},
        PlacementCase{
            "beside_the_sidebar", with_sidebar(), {1200, 948}, {4000, 1000}, {200, 373, 1000, 250}, {1000, 250}},
        PlacementCase{"portrait_in_landscape", {}, {1920, 1048}, {3000, 4000}, {585, 48, 750, 1000}, {750, 1000}},
        PlacementCase{"no_area_below_the_toolbar", {}, {1200, 40}, {200, 100}, {0, 0, 0, 0}, {0, 0}},
        PlacementCase{"no_picture_size", {}, {1200, 948}, {0, 100}, {0, 0, 0, 0}, {0, 0}}),
    PrintedName());

TEST(ThumbnailBar, LiesAlongTheBottomOfTheImageAreaWhenTheFolderHasSeveralImages) {
  Box bar = launcher::thumbnail_bar_box(with_sidebar(), {1200, 948});
  EXPECT_EQ(bar.x, 200);
  EXPECT_EQ(bar.y, 848);
  EXPECT_EQ(bar.width, 1000);
  EXPECT_EQ(bar.height, 100);

  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("varlo-bar-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "one");
  std::filesystem::create_directories(dir / "two");
  for (const char* name : {"one/a.jpg", "one/notes.txt", "one/b.jpg.part", "two/a.jpg", "two/B.PNG"})
    std::ofstream(dir / name) << "x";
  PageLayout hidden;
  hidden.thumbnails_visible = false;
  EXPECT_EQ(launcher::folder_image_count((dir / "one/a.jpg").string()), 1);
  EXPECT_EQ(launcher::folder_image_count((dir / "two/a.jpg").string()), 2);
  EXPECT_EQ(launcher::folder_image_count((dir / "missing/a.jpg").string()), 0);
  EXPECT_FALSE(launcher::shows_thumbnail_bar({}, 1));
  EXPECT_TRUE(launcher::shows_thumbnail_bar({}, 2));
  EXPECT_FALSE(launcher::shows_thumbnail_bar(hidden, 2));
  std::filesystem::remove_all(dir);
}

// A toolbar of two buttons, the image counter ("k / 5": 2 digits, 8 px a digit) and the right
// group: 462 px of items and gaps, one row from 494 px on.
PageLayout with_toolbar() {
  PageLayout layout;
  layout.toolbar = {{{100, 36}, {100, 36}, {50, 17}, {200, 36}}, 4, 32, 12, 48, 2, 2, 8};
  return layout;
}

PageLayout with_toolbar_and_sidebar() {
  PageLayout layout = with_toolbar();
  layout.sidebar_visible = true;
  layout.sidebar_width = 200;
  return layout;
}

struct ToolbarCase {
  const char* name;
  PageLayout layout;
  Size window;
  int images;
  std::optional<Box> expected;
};
void PrintTo(const ToolbarCase& c, std::ostream* os) { *os << c.name; }

class Toolbar : public testing::TestWithParam<ToolbarCase> {};

TEST_P(Toolbar, WrapsItsItemsAsThePageDoes) {
  const ToolbarCase& c = GetParam();
  std::optional<Box> got = launcher::toolbar_box(c.layout, c.window, c.images);
  ASSERT_EQ(got.has_value(), c.expected.has_value());
  if (!got) return;
  EXPECT_EQ(got->x, c.expected->x);
  EXPECT_EQ(got->y, c.expected->y);
  EXPECT_EQ(got->width, c.expected->width);
  EXPECT_EQ(got->height, c.expected->height);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Toolbar,
    testing::Values(ToolbarCase{"one_row", with_toolbar(), {494, 600}, 5, Box{0, 0, 494, 48}},
                    ToolbarCase{"wide", with_toolbar(), {1920, 600}, 5, Box{0, 0, 1920, 48}},
                    // The right group goes to a second row: 12 + 36 + 4 + 36.
                    ToolbarCase{"last_item_wraps", with_toolbar(), {493, 600}, 5, Box{0, 0, 493, 88}},
                    ToolbarCase{"counter_still_fits", with_toolbar(), {300, 600}, 5, Box{0, 0, 300, 88}},
                    // Three rows, the counter's alone and as tall as its text: 12 + 36 + 17 + 36 + 2 gaps.
                    ToolbarCase{"counter_alone", with_toolbar(), {250, 600}, 5, Box{0, 0, 250, 109}},
                    ToolbarCase{"beside_the_sidebar", with_toolbar_and_sidebar(), {693, 600}, 5, Box{200, 0, 493, 88}},
                    ToolbarCase{"no_taller_than_the_area", with_toolbar(), {250, 100}, 5, Box{0, 0, 250, 100}},
                    // 12 images: "1 / 12" to "12 / 12", 58 to 66 px, which give the same rows here...
                    ToolbarCase{"wider_counter_wraps", with_toolbar(), {501, 600}, 12, Box{0, 0, 501, 88}},
                    ToolbarCase{"wider_counter_fits", with_toolbar(), {510, 600}, 12, Box{0, 0, 510, 48}},
                    // ... but one or two rows here, by the launch image's place in the folder.
                    ToolbarCase{"counter_decides", with_toolbar(), {505, 600}, 12, std::nullopt},
                    ToolbarCase{"not_measured", PageLayout{}, {1280, 800}, 5, std::nullopt},
                    ToolbarCase{"folder_unread", with_toolbar(), {1280, 800}, 0, std::nullopt}),
    PrintedName());

struct ScaleCase {
  Size picture, shown;
  int denominator;
};
void PrintTo(const ScaleCase& c, std::ostream* os) {
  *os << c.picture.width << "x" << c.picture.height << "_shown_" << c.shown.width << "x" << c.shown.height;
}

class DecodeScale : public testing::TestWithParam<ScaleCase> {};

TEST_P(DecodeScale, IsTheSmallestThatStillCoversTheShownSize) {
  const ScaleCase& c = GetParam();
  EXPECT_EQ(launcher::decode_denominator(c.picture, c.shown), c.denominator);
}

INSTANTIATE_TEST_SUITE_P(Table, DecodeScale,
                         testing::Values(ScaleCase{{6000, 4000}, {1500, 1000}, 4},  // exactly a quarter
                                         ScaleCase{{6000, 4000}, {1501, 1000}, 2},
                                         ScaleCase{{6000, 4000}, {700, 467}, 8},
                                         ScaleCase{{6001, 4001}, {751, 501}, 8},  // sides round up
                                         ScaleCase{{6000, 4000}, {3001, 2000}, 1},
                                         ScaleCase{{200, 100}, {1200, 600}, 1},  // enlarged: whole size
                                         ScaleCase{{4000, 3000}, {0, 0}, 8}),
                         PrintedName());

// An APP1 payload: "Exif\0\0", a TIFF header in either byte order and IFD0 with the given entries.
std::vector<uint8_t> exif_payload(bool little_endian, const std::vector<std::pair<int, int>>& entries) {
  std::vector<uint8_t> out = {'E', 'x', 'i', 'f', 0, 0};
  auto put16 = [&](int v) {
    if (little_endian)
      out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
    else
      out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
  };
  auto put32 = [&](uint32_t v) {
    if (little_endian) {
      put16(int(v & 0xffff));
      put16(int(v >> 16));
    } else {
      put16(int(v >> 16));
      put16(int(v & 0xffff));
    }
  };
  out.insert(out.end(),
             little_endian ? std::initializer_list<uint8_t>{'I', 'I'} : std::initializer_list<uint8_t>{'M', 'M'});
  put16(42);
  put32(8);
  put16(int(entries.size()));
  for (auto [tag, value] : entries) {
    put16(tag);
    put16(3);  // SHORT
    put32(1);
    put16(value);
    put16(0);
  }
  put32(0);
  return out;
}

TEST(ExifOrientation, FindsTheTagInEitherByteOrderAndIgnoresBadData) {
  for (bool little : {true, false}) {
    auto payload = exif_payload(little, {{0x010f, 7}, {0x0112, 6}});
    EXPECT_EQ(launcher::exif_orientation(payload.data(), payload.size()), 6) << little;
  }
  auto none = exif_payload(true, {{0x010f, 3}});
  EXPECT_EQ(launcher::exif_orientation(none.data(), none.size()), 1);
  auto out_of_range = exif_payload(false, {{0x0112, 9}});
  EXPECT_EQ(launcher::exif_orientation(out_of_range.data(), out_of_range.size()), 1);
  auto cut = exif_payload(true, {{0x010f, 7}, {0x0112, 8}});
  EXPECT_EQ(launcher::exif_orientation(cut.data(), cut.size() - 14), 1);  // the entry is cut off
  auto not_exif = cut;
  not_exif[0] = 'X';
  EXPECT_EQ(launcher::exif_orientation(not_exif.data(), not_exif.size()), 1);
  EXPECT_EQ(launcher::exif_orientation(cut.data(), 5), 1);
}

image_fixtures::Rgb pixel_at(cairo_surface_t* surface, int x, int y) {
  const uint8_t* p =
      cairo_image_surface_get_data(surface) + ptrdiff_t{y} * cairo_image_surface_get_stride(surface) + ptrdiff_t{x} * 4;
  return {p[2], p[1], p[0]};
}

class FirstPictureDecode : public testing::Test {
 protected:
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("varlo-first-picture-" + std::to_string(getpid()));
  void SetUp() override { std::filesystem::create_directories(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string jpeg(const std::string& name, const vips::VImage& image, int orientation = 1) {
    std::string path = (dir / name).string();
    vips::VImage tagged = image.copy();
    if (orientation != 1) tagged.set("orientation", orientation);
    image_fixtures::save_as(tagged, path, "jpg");
    return path;
  }
  std::string png(const std::string& name, const vips::VImage& image) {
    std::string path = (dir / name).string();
    image_fixtures::save_as(image, path, "png");
    return path;
  }
};

// A photo-like picture: smooth ramps in each channel, so that a misplaced or badly averaged
// pixel shows.
vips::VImage ramps(int width, int height) {
  vips::VImage x = vips::VImage::xyz(width, height)[0], y = vips::VImage::xyz(width, height)[1];
  vips::VImage r = x * (255.0 / width), g = y * (255.0 / height), b = (x + y) * (127.0 / (width + height)) + 64;
  return r.bandjoin(g)
      .bandjoin(b)
      .cast(VIPS_FORMAT_UCHAR)
      .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// The mean difference per channel (0-255) between a surface and an encoded picture of its size.
double mean_difference(cairo_surface_t* surface, const std::vector<uint8_t>& encoded) {
  vips::VImage other = vips::VImage::new_from_buffer(encoded.data(), encoded.size(), "");
  EXPECT_EQ(other.width(), cairo_image_surface_get_width(surface));
  EXPECT_EQ(other.height(), cairo_image_surface_get_height(surface));
  if (other.width() != cairo_image_surface_get_width(surface) ||
      other.height() != cairo_image_surface_get_height(surface))
    return 255;
  size_t size = 0;
  auto* theirs =
      static_cast<uint8_t*>(other.extract_band(0, vips::VImage::option()->set("n", 3)).write_to_memory(&size));
  double total = 0;
  for (int y = 0; y < other.height(); ++y)
    for (int x = 0; x < other.width(); ++x) {
      image_fixtures::Rgb mine = pixel_at(surface, x, y);
      const uint8_t* p = theirs + (size_t(y) * size_t(other.width()) + size_t(x)) * 3;
      total += std::abs(mine.r - p[0]) + std::abs(mine.g - p[1]) + std::abs(mine.b - p[2]);
    }
  g_free(theirs);
  return total / (3.0 * other.width() * other.height());
}

void expect_near(image_fixtures::Rgb got, image_fixtures::Rgb want, const char* where) {
  EXPECT_NEAR(got.r, want.r, 40) << where;
  EXPECT_NEAR(got.g, want.g, 40) << where;
  EXPECT_NEAR(got.b, want.b, 40) << where;
}

TEST_F(FirstPictureDecode, TurnsThePictureUprightByItsOrientation) {
  // Orientation 6: the stored picture is shown turned a quarter clockwise.
  std::string path = jpeg("turned.jpg", image_fixtures::corners_image(40, 30), 6);
  auto picture = launcher::decode_first_picture(path, {}, {1200, 948});
  ASSERT_TRUE(picture.pixels);
  EXPECT_EQ(picture.natural.width, 30);
  EXPECT_EQ(picture.natural.height, 40);
  cairo_surface_t* s = picture.pixels.get();
  ASSERT_EQ(cairo_image_surface_get_width(s), 30);
  ASSERT_EQ(cairo_image_surface_get_height(s), 40);
  expect_near(pixel_at(s, 2, 2), image_fixtures::kCorners[3], "top left: stored bottom left");
  expect_near(pixel_at(s, 27, 2), image_fixtures::kCorners[0], "top right: stored top left");
  expect_near(pixel_at(s, 27, 37), image_fixtures::kCorners[1], "bottom right: stored top right");
}

TEST_F(FirstPictureDecode, DecodesAtTheScaleThePageShowsItAt) {
  std::string path = jpeg("large.jpg", image_fixtures::plain_image(1600, 1200, {0, 200, 0}));
  // Shown at 0.25 (400 x 300 in an area 400 wide): an eighth would be too small, a quarter serves.
  auto picture = launcher::decode_first_picture(path, {}, {400, 348});
  ASSERT_TRUE(picture.pixels);
  EXPECT_EQ(picture.natural.width, 1600);
  EXPECT_EQ(cairo_image_surface_get_width(picture.pixels.get()), 400);
  EXPECT_EQ(cairo_image_surface_get_height(picture.pixels.get()), 300);
  expect_near(pixel_at(picture.pixels.get(), 200, 150), {0, 200, 0}, "centre");
}

TEST_F(FirstPictureDecode, DecodesAtTheWindowsPixelRatio) {
  std::string path = jpeg("large.jpg", image_fixtures::plain_image(1600, 1200, {0, 200, 0}));
  PageLayout doubled;
  doubled.pixel_ratio = 2;
  // The same 400 x 300 box, in twice the pixels: a half serves.
  auto picture = launcher::decode_first_picture(path, doubled, {400, 348});
  ASSERT_TRUE(picture.pixels);
  EXPECT_EQ(cairo_image_surface_get_width(picture.pixels.get()), 800);
  EXPECT_EQ(cairo_image_surface_get_height(picture.pixels.get()), 600);
}

// What the layer draws (the decode brought to its box) is the screen picture the route makes next
// for the page's box (the image area below the toolbar), to within the encodings' noise.
TEST_F(FirstPictureDecode, MatchesTheScreenPictureOfThePage) {
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"jpeg", jpeg("photo.jpg", ramps(1200, 800))},
      {"jpeg turned", jpeg("turned.jpg", ramps(800, 1200), 8)},
      {"png", png("photo.png", ramps(1200, 800))},
      {"jpeg in P3", jpeg("p3.jpg", colour_fixtures::tagged(ramps(1200, 800), colour_fixtures::test_profile("p3")))},
      {"png swapping its channels",
       png("swap.png", colour_fixtures::tagged(ramps(1200, 800), colour_fixtures::test_profile("swap")))}};
  const Size window{700, 548};
  const PageLayout layout;
  for (const Case& c : cases) {
    auto picture = launcher::decode_first_picture(c.path, layout, window);
    ASSERT_TRUE(picture.pixels) << c.name;
    app_lib::ScreenPicture routed =
        app_lib::shrink_to_box(c.path, {window.width, window.height - layout.toolbar_height});
    // The page draws the route's picture into the box, which snaps its sides to whole pixels.
    Box box = launcher::picture_box(layout, window, picture.natural, 1);
    EXPECT_LE(std::abs(box.width - routed.shown.width) + std::abs(box.height - routed.shown.height), 1) << c.name;
    launcher::Surface shown = launcher::scaled_to(picture.pixels.get(), {routed.shown.width, routed.shown.height});
    EXPECT_EQ(routed.natural.width, picture.natural.width) << c.name;
    EXPECT_EQ(routed.natural.height, picture.natural.height) << c.name;
    EXPECT_LT(mean_difference(shown.get(), routed.bytes), 3.0) << c.name;
    // Handed to the route, the decode gives the page the screen picture the file would.
    cairo_surface_t* pixels = picture.pixels.get();
    auto handed = app_lib::shrink_decoded_to_box({cairo_image_surface_get_data(pixels),
                                                  cairo_image_surface_get_width(pixels),
                                                  cairo_image_surface_get_height(pixels),
                                                  cairo_image_surface_get_stride(pixels),
                                                  {picture.natural.width, picture.natural.height}},
                                                 {window.width, window.height - layout.toolbar_height});
    ASSERT_TRUE(handed) << c.name;
    EXPECT_EQ(handed->mime, routed.mime) << c.name;
    EXPECT_EQ(handed->natural.width, routed.natural.width) << c.name;
    EXPECT_EQ(handed->natural.height, routed.natural.height) << c.name;
    EXPECT_EQ(handed->shown.width, routed.shown.width) << c.name;
    EXPECT_EQ(handed->shown.height, routed.shown.height) << c.name;
    EXPECT_LT(mean_difference(shown.get(), handed->bytes), 3.0) << c.name;
  }
}

// A decode smaller than the box asks for (made for a smaller window) is no screen picture: the
// file gives a sharper one.
TEST_F(FirstPictureDecode, HandsOverNoPictureSmallerThanTheBox) {
  std::vector<uint8_t> pixels(size_t{200} * 4 * 100);
  app_lib::DecodedPixels decoded{pixels.data(), 200, 100, 800, {2000, 1000}};
  EXPECT_TRUE(app_lib::shrink_decoded_to_box(decoded, {201, 500}));  // a pixel short: rounding
  EXPECT_FALSE(app_lib::shrink_decoded_to_box(decoded, {400, 500}));
  EXPECT_FALSE(app_lib::shrink_decoded_to_box({pixels.data(), 200, 100, 804, {2000, 1000}}, {100, 50}));  // rows padded
}

TEST_F(FirstPictureDecode, LaysATransparentPngOverThePageBackground) {
  vips::VImage see_through = image_fixtures::plain_image(60, 40, {0, 200, 0}).bandjoin_const({0});
  auto picture = launcher::decode_first_picture(png("clear.png", see_through), {}, {800, 600});
  ASSERT_TRUE(picture.pixels);
  image_fixtures::Rgb got = pixel_at(picture.pixels.get(), 30, 20);
  EXPECT_EQ(got.r, launcher::kPageBackground);
  EXPECT_EQ(got.g, launcher::kPageBackground);
  EXPECT_EQ(got.b, launcher::kPageBackground);
}

TEST_F(FirstPictureDecode, KnowsItsFormatsByNameAndFirstBytes) {
  std::string png_file = png("picture.png", image_fixtures::corners_image());
  std::string jpeg_file = jpeg("good.JPEG", image_fixtures::corners_image());
  std::filesystem::copy_file(png_file, dir / "png-named.jpg");
  std::filesystem::copy_file(jpeg_file, dir / "jpeg-named.png");
  std::filesystem::copy_file(jpeg_file, dir / "jpeg-named.webp");
  ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);
  struct Case {
    const char* name;
    launcher::QuickFormat format;
  };
  const Case cases[] = {
      {"good.JPEG", launcher::QuickFormat::Jpeg},       {"picture.png", launcher::QuickFormat::Png},
      {"png-named.jpg", launcher::QuickFormat::None},   {"jpeg-named.png", launcher::QuickFormat::None},
      {"jpeg-named.webp", launcher::QuickFormat::None}, {"missing.jpg", launcher::QuickFormat::None},
      {"pipe.jpg", launcher::QuickFormat::None}};
  for (const Case& c : cases) EXPECT_EQ(launcher::quick_format((dir / c.name).string()), c.format) << c.name;
}

TEST_F(FirstPictureDecode, ReadsTheWholeFileAndNothingButARegularOne) {
  const std::string bytes = image_fixtures::encoded(ramps(300, 200), ".jpg");
  std::ofstream(dir / "photo.jpg", std::ios::binary) << bytes;
  std::ofstream(dir / "empty.jpg").close();
  std::filesystem::create_directory(dir / "folder.jpg");
  ASSERT_EQ(mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);  // a writer never comes: a blocking open would wait
  size_t length = 1;
  launcher::PopulatedMemory whole = launcher::read_whole_file((dir / "photo.jpg").string(), length);
  ASSERT_TRUE(whole.data());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(whole.data()), length), bytes);
  for (const char* name : {"empty.jpg", "folder.jpg", "pipe.jpg", "missing.jpg"}) {
    length = 1;
    EXPECT_FALSE(launcher::read_whole_file((dir / name).string(), length).data()) << name;
    EXPECT_EQ(length, 0u) << name;
  }
}

// A FIFO under a PNG's name, or put in its place once its format was told, gives no picture at
// once: no writer ever comes, and a blocking open would hold the start for good.
TEST_F(FirstPictureDecode, DecodesNoPngFromAFifoWithoutWaitingForIt) {
  const std::string pipe = (dir / "pipe.png").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::future<bool> decoded = std::async(std::launch::async, [&pipe] {
    launcher::DecodedPicture result;
    return launcher::decode_png(pipe, {}, {800, 600}, result);
  });
  const bool answered = decoded.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  // A writer that comes and goes lets a waiting open end, so that the test does too.
  if (!answered) app_lib::UniqueFd(open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  EXPECT_TRUE(answered) << "the decode waited for a writer";
  EXPECT_FALSE(decoded.get());
  EXPECT_FALSE(launcher::decode_first_picture(pipe, {}, {800, 600}).pixels);
}

TEST(BlankSurface, IsABlankImageOfTheSizeAskedThatKeepsItsMemory) {
  launcher::Surface surface = launcher::blank_surface(CAIRO_FORMAT_RGB24, 301, 7);
  cairo_surface_t* s = surface.get();
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(s), 301);
  ASSERT_EQ(cairo_image_surface_get_height(s), 7);
  ASSERT_EQ(cairo_image_surface_get_stride(s), cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, 301));
  const uint8_t* data = cairo_image_surface_get_data(s);
  const size_t size = size_t(cairo_image_surface_get_stride(s)) * 7;
  EXPECT_EQ(std::count(data, data + size, 0), ptrdiff_t(size));
  // Drawn on and read through another reference after the first is gone.
  cairo_surface_t* kept = cairo_surface_reference(s);
  surface.reset();
  cairo_t* cr = cairo_create(kept);
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(kept);
  EXPECT_EQ(pixel_at(kept, 300, 6).g, 255);
  cairo_surface_destroy(kept);
}

// A picture with a colour profile is shown converted to sRGB, as lcms converts it, straight from
// the decode: as quickly as one in sRGB.
TEST_F(FirstPictureDecode, ConvertsTheColoursFromTheFilesProfile) {
  struct Case {
    const char* name;
    std::string path;
    std::vector<uint8_t> profile;
  };
  const std::vector<uint8_t> p3 = colour_fixtures::test_profile("p3"), swap = colour_fixtures::test_profile("swap");
  const vips::VImage patches = colour_fixtures::patches();
  const Case cases[] = {
      {"jpeg in P3", jpeg("p3.jpg", colour_fixtures::tagged(patches, p3)), p3},
      {"png in P3", png("p3.png", colour_fixtures::tagged(patches, p3)), p3},
      {"png swapping its channels", png("swap.png", colour_fixtures::tagged(patches, swap)), swap},
      {"jpeg in sRGB", jpeg("srgb.jpg", colour_fixtures::tagged(patches, colour_fixtures::srgb_profile())), {}},
      {"png without profile", png("plain.png", patches), {}}};
  for (const Case& c : cases) {
    auto picture = launcher::decode_first_picture(c.path, {}, {800, 600});
    ASSERT_TRUE(picture.pixels) << c.name;
    EXPECT_EQ(picture.from_profile, !c.profile.empty()) << c.name;
    const vips::VImage stored = vips::VImage::new_from_file(c.path.c_str());
    for (size_t i = 0; i < colour_fixtures::kPatches.size(); ++i) {
      const std::vector<double> values = colour_fixtures::patch_colour(stored, i);
      const std::array<double, 3> want = c.profile.empty() ? std::array<double, 3>{values[0], values[1], values[2]}
                                                           : colour_fixtures::srgb_of(c.profile, values);
      const image_fixtures::Rgb got = pixel_at(picture.pixels.get(), 32 * int(i) + 16, 16);
      EXPECT_NEAR(got.r, want[0], 2) << c.name << ", patch " << i;
      EXPECT_NEAR(got.g, want[1], 2) << c.name << ", patch " << i;
      EXPECT_NEAR(got.b, want[2], 2) << c.name << ", patch " << i;
    }
  }
}

// The layer draws no picture it would not show as the page does: what it cannot decode, what the
// viewer refuses, and colours it does not convert itself (CMYK, a grey picture's profile, a profile
// lcms cannot read), which the page's picture converts or reports.
TEST_F(FirstPictureDecode, GivesNothingForWhatItWouldNotShowAsThePageDoes) {
  vips::VImage photo = ramps(60, 40);
  std::string broken = (dir / "broken.jpg").string();
  std::ofstream(broken) << "\xff\xd8\xff but nothing after";
  std::string cut_png = (dir / "cut.png").string();
  std::string whole = image_fixtures::encoded(photo, ".png");
  std::ofstream(cut_png, std::ios::binary) << whole.substr(0, whole.size() / 2);
  std::string interlaced = (dir / "interlaced.png").string();
  photo.pngsave(interlaced.c_str(), vips::VImage::option()->set("interlace", true));
  // Headers claiming more pixels than the viewer decodes.
  std::string huge_jpeg = (dir / "huge.jpg").string(), huge_png = (dir / "huge.png").string();
  std::ofstream(huge_jpeg, std::ios::binary) << image_fixtures::claiming_size("jpg", 20000, 20000);
  std::ofstream(huge_png, std::ios::binary) << image_fixtures::claiming_size("png", 20000, 20000);
  std::string unreadable_profile = (dir / "unreadable-profile.jpg").string();
  std::vector<uint8_t> cut_profile = colour_fixtures::test_profile("p3");
  cut_profile.resize(100);
  std::ofstream(unreadable_profile, std::ios::binary)
      << colour_fixtures::jpeg_with_profile(image_fixtures::encoded(photo, ".jpg"), cut_profile);
  const vips::VImage grey = colour_fixtures::tagged(photo[0], colour_fixtures::test_profile("grey-linear"));
  const vips::VImage cmyk = photo.icc_transform("cmyk", vips::VImage::option()->set("input_profile", "srgb"));
  for (const std::string& path :
       {broken, cut_png, interlaced, (dir / "missing.jpg").string(), huge_jpeg, huge_png, unreadable_profile,
        jpeg("cmyk.jpg", cmyk), jpeg("grey.jpg", grey), png("grey.png", grey)})
    EXPECT_FALSE(launcher::decode_first_picture(path, {}, {800, 600}).pixels) << path;
}

TEST(CoreLibrary, IsLookedForBesideTheExecutableThenInItsInstallPlace) {
  EXPECT_EQ(launcher::core_library_candidates("/opt/varlo/bin/varlo-viewer"),
            (std::vector<std::string>{"/opt/varlo/bin/libvarlo-viewer-core.so",
                                      "/opt/varlo/bin/../lib/varlo-viewer/libvarlo-viewer-core.so"}));
}

}  // namespace
