/*
 * Checks rotate_image on each written format and angle, the rule that maps an angle to quarter
 * turns, how file names decide between turning and refusing, and the name helpers file_extension
 * and jpeg_path_for_heic. It also checks rotate_heic_to_jpeg, which writes a turned JPEG beside a
 * HEIC or HEIF name using picture bytes passed in, and checks the JSON that to_json makes of a
 * RotateResult. Most tests check the returned success, new_path and error together with the state
 * of the folder afterwards, using folder_names and file_bytes, so a failure must leave every file
 * as it was and create nothing. Errors are matched by their French prefixes.
 */
#include "files/rotate.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "fs_fixture.h"
#include "image_fixtures.h"

namespace {

using app_lib::rotate_heic_to_jpeg;
using app_lib::rotate_image;
using app_lib::RotateResult;
using namespace image_fixtures;

// The three error kinds a rotation can answer with; tests match only these prefixes because the
// text after each one varies.
const std::string kLoadError = "Erreur de chargement: ";
const std::string kCreateError = "Erreur de création fichier: ";
const std::string kSaveError = "Erreur de sauvegarde: ";

// Returns false when there is no error at all. It also returns false when the error is the bare
// prefix, so every error must carry some reason after its prefix. rfind from position 0 only tests
// the start of the text.
bool starts_with(const std::optional<std::string>& text, const std::string& prefix) {
  return text && text->rfind(prefix, 0) == 0 && text->size() > prefix.size();
}

// Compares the four corner pixels with where turned_corners says a picture turned `quarters`
// clockwise quarter turns puts them. The default tolerance of 40 allows for lossy formats;
// AngleRule passes 0 because its PNG is lossless.
void expect_corners(const VImage& image, int quarters, int tolerance = 40) {
  const auto pixels = corner_pixels(image);
  const auto expected = turned_corners(quarters);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_TRUE(near(pixels[i], expected[i], tolerance))
        << "corner " << i << " after " << quarters << " quarter turns: " << pixels[i][0] << "," << pixels[i][1] << ","
        << pixels[i][2];
}

// ---- every written format, every angle the page sends ----

struct FormatRow {
  const char* extension;
  const char* written_as;  // what the written file's content is
};

class TurnsEachFormat : public testing::TestWithParam<std::tuple<FormatRow, int>> {};

// The source is 40 x 30. Each case turns it in place, then reads it back and checks the format,
// the size, the corners and that no other file is left in the folder.
TEST_P(TurnsEachFormat, WritesItsFormatWithTheCornersMoved) {
  const auto& [row, degrees] = GetParam();
  TempTree tree;
  const std::string path = tree.at(std::string("picture.") + row.extension);
  save_as(corners_image(), path, row.extension);

  const RotateResult result = rotate_image(path, degrees);

  ASSERT_TRUE(result.success) << result.error.value_or("");
  // An in-place turn answers with the same path it was given.
  EXPECT_EQ(result.new_path, path);
  EXPECT_FALSE(result.error);
  const VImage written = load_written(path);
  // For .ppm and .tga the written content is PNG under the old name, as the table says.
  EXPECT_EQ(written_format(written), row.written_as);
  // A quarter turn swaps 40 x 30 to 30 x 40; 180 and 0 keep the size. -90 is counted as 3
  // clockwise quarters and 0 as none, so 0 also checks that an unturned picture round-trips.
  const bool quarter = degrees == 90 || degrees == -90;
  EXPECT_EQ(written.width(), quarter ? 30 : 40);
  EXPECT_EQ(written.height(), quarter ? 40 : 30);
  expect_corners(written, degrees == 90 ? 1 : degrees == 180 ? 2 : degrees == -90 ? 3 : 0);
  EXPECT_EQ(folder_names(tree.root()), std::vector<std::string>{std::string("picture.") + row.extension});
}

// 11 extensions times 4 angles gives 44 cases, named like jpg_minus90.
INSTANTIATE_TEST_SUITE_P(Table, TurnsEachFormat,
                         testing::Combine(testing::Values(FormatRow{"jpg", "jpegload"}, FormatRow{"jpeg", "jpegload"},
                                                          FormatRow{"png", "pngload"}, FormatRow{"gif", "gifload"},
                                                          FormatRow{"webp", "webpload"}, FormatRow{"tif", "tiffload"},
                                                          FormatRow{"tiff", "tiffload"}, FormatRow{"bmp", "BMP"},
                                                          FormatRow{"ico", "ICO"}, FormatRow{"ppm", "pngload"},
                                                          FormatRow{"tga", "pngload"}),
                                          testing::Values(90, -90, 180, 0)),
                         [](const auto& info) {
                           const int degrees = std::get<1>(info.param);
                           return std::string(std::get<0>(info.param).extension) + "_" + (degrees < 0 ? "minus" : "") +
                                  std::to_string(std::abs(degrees));
                         });

// ---- the angle rule ----

struct AngleRow {
  int32_t degrees;
  int quarters;  // clockwise quarter turns the picture makes
};

class AngleRule : public testing::TestWithParam<AngleRow> {};

// A PNG turned by each angle in the table, with corners that must match exactly. 270 turns like
// -90. 360, -180, -270, 45 and both int32 extremes leave the pixels where they were. So -180 and
// -270 move nothing, although they are whole quarter turns.
TEST_P(AngleRule, OnlyQuarterTurnsAndTheHalfTurnMoveThePixels) {
  TempTree tree;
  const std::string path = tree.at("a.png");
  save_as(corners_image(), path, "png");
  const RotateResult result = rotate_image(path, GetParam().degrees);
  ASSERT_TRUE(result.success) << result.error.value_or("");
  const VImage written = load_written(path);
  // An odd number of quarters means the picture was turned on its side: width 30 instead of 40.
  EXPECT_EQ(written.width(), GetParam().quarters % 2 ? 30 : 40);
  expect_corners(written, GetParam().quarters, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, AngleRule,
                         testing::Values(AngleRow{270, 3}, AngleRow{-90, 3}, AngleRow{360, 0}, AngleRow{-180, 0},
                                         AngleRow{-270, 0}, AngleRow{45, 0}, AngleRow{INT32_MIN, 0},
                                         AngleRow{INT32_MAX, 0}),
                         [](const auto& info) { return test_name(std::to_string(info.param.degrees), info.index); });

// ---- names: which extension the rule sees ----

struct NameRow {
  const char* name;      // under the test folder; "" content means no file at all
  const char* content;   // "jpg" or "png": a picture of that format is written there first
  const char* expected;  // "ok", the exact error, or an error prefix ending in ": "
};

class ExtensionOfTheName : public testing::TestWithParam<NameRow> {};

// The file is written first, in its subfolder if it has one, unless `content` is empty. The answer
// is then matched in one of three ways: "ok" means success at the same path; text ending in a
// space is an error prefix; anything else is the exact error, with no new_path.
TEST_P(ExtensionOfTheName, DecidesTheAnswer) {
  const NameRow& row = GetParam();
  TempTree tree;
  const std::string path = tree.at(row.name);
  if (*row.content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    save_as(corners_image(), path, row.content);
  }
  const RotateResult result = rotate_image(path, 90);
  const std::string expected = row.expected;
  if (expected == "ok") {
    EXPECT_TRUE(result.success) << result.error.value_or("");
    EXPECT_EQ(result.new_path, path);
  } else if (expected.back() == ' ') {
    EXPECT_TRUE(starts_with(result.error, expected)) << result.error.value_or("");
  } else {
    EXPECT_EQ(result.error, expected);
    EXPECT_FALSE(result.new_path);
  }
  // The HEIC refusals have no file on disk, and the refusal must not create one.
  if (!*row.content) {
    EXPECT_TRUE(folder_names(tree.root()).empty()) << "nothing is created";
  }
}

// Only the file name's own extension counts, in any case. A folder called x.heic does not make its
// PNG a HEIC, and a.heic.png is a PNG. A PNG named noext or .heic has no extension, so it is not
// loaded even though its content is good.
INSTANTIATE_TEST_SUITE_P(Table, ExtensionOfTheName,
                         testing::Values(NameRow{"IMG_1.JPG", "jpg", "ok"}, NameRow{"x.heic", "", "HEIC_NOT_SUPPORTED"},
                                         NameRow{"a.b.HEIF", "", "HEIC_NOT_SUPPORTED"},
                                         NameRow{"x.heic/photo.png", "png", "ok"},
                                         NameRow{"noext", "png", "Erreur de chargement: "},
                                         NameRow{".heic", "png", "Erreur de chargement: "},
                                         NameRow{"a.heic.png", "png", "ok"}),
                         [](const auto& info) { return test_name(info.param.name, info.index); });

struct HeicNameRow {
  const char* path;
  const char* jpeg_path;
};

class JpegNameBesideHeic : public testing::TestWithParam<HeicNameRow> {};

// Only the last extension of the file name itself is replaced by jpg, in any case; folder names
// that look like HEIC names are kept. "/p/.heic" has no extension, so it comes back unchanged.
TEST_P(JpegNameBesideHeic, ChangesOnlyTheFileNamesExtension) {
  EXPECT_EQ(app_lib::jpeg_path_for_heic(GetParam().path), GetParam().jpeg_path);
}

INSTANTIATE_TEST_SUITE_P(Table, JpegNameBesideHeic,
                         testing::Values(HeicNameRow{"/p/IMG_1.HEIC", "/p/IMG_1.jpg"},
                                         HeicNameRow{"/p/a.Heic", "/p/a.jpg"},
                                         HeicNameRow{"/p/x.heif.heif", "/p/x.heif.jpg"},
                                         HeicNameRow{"/p/My.HEIC files/a.heic", "/p/My.HEIC files/a.jpg"},
                                         HeicNameRow{"/p/x.heic/IMG.HEIF", "/p/x.heic/IMG.jpg"},
                                         HeicNameRow{"/p/.heic", "/p/.heic"}),
                         [](const auto& info) { return test_name(info.param.path, info.index); });

struct ExtensionRow {
  const char* path;
  const char* extension;
};

class FileExtension : public testing::TestWithParam<ExtensionRow> {};

// The dot must lie in the last path part and must not be its first character. So "/a/b.c/d" and
// "/a/.heic" give "". "/a/b." gives "" because nothing follows the dot. "/a/..b" gives "b" because
// the last dot is not the first character.
TEST_P(FileExtension, IsTheLowerCasedTextAfterTheNamesLastDot) {
  EXPECT_EQ(app_lib::file_extension(GetParam().path), GetParam().extension);
}

INSTANTIATE_TEST_SUITE_P(Table, FileExtension,
                         testing::Values(ExtensionRow{"IMG_1.JPG", "jpg"}, ExtensionRow{"/a/x.tar.GZ", "gz"},
                                         ExtensionRow{"/a/b.c/d", ""}, ExtensionRow{"/a/.heic", ""},
                                         ExtensionRow{"noext", ""}, ExtensionRow{"/a/b.", ""},
                                         ExtensionRow{"/a/..b", "b"}),
                         [](const auto& info) { return test_name(info.param.path, info.index); });

// ---- failures leave every file as it was ----

struct FailureRow {
  const char* name;
  const char* made_as;  // how the file is made: a format to save as, "text:<contents>", "folder", or ""
  const char* prefix;
};

class RotateImageFailure : public testing::TestWithParam<FailureRow> {};

// `made_as` chooses what sits at the path: a picture saved in that format, a file holding the text
// after "text:", a folder, or nothing.
TEST_P(RotateImageFailure, AnswersTheErrorAndTouchesNothing) {
  const FailureRow& row = GetParam();
  TempTree tree;
  const std::string path = tree.at(row.name);
  const std::string made_as = row.made_as;
  if (made_as == "folder")
    tree.folder(row.name);
  else if (made_as.rfind("text:", 0) == 0)
    tree.file(row.name, made_as.substr(5));
  else if (!made_as.empty())
    save_as(corners_image(), path, made_as);
  // There are no bytes to compare for a missing file or a folder. An empty text file also gives
  // "", so it is checked by its folder listing alone.
  const std::string before = made_as.empty() || made_as == "folder" ? "" : file_bytes(path);
  const auto names_before = folder_names(tree.root());

  const RotateResult result = rotate_image(path, 90);

  EXPECT_FALSE(result.success);
  EXPECT_FALSE(result.new_path);
  EXPECT_TRUE(starts_with(result.error, row.prefix)) << result.error.value_or("");
  if (!before.empty()) {
    EXPECT_EQ(file_bytes(path), before);
  }
  // The same names before and after: a failed rotation leaves no temporary or half-written file
  // behind.
  EXPECT_EQ(folder_names(tree.root()), names_before);
}

// Each case fails at loading. The content may not match the extension (a PNG inside .jpg, a JPEG
// inside .png). The extension may not be one that is written (.avif, .svg, .cr2), whatever the
// content. Or the data may be damaged, empty or a folder.
INSTANTIATE_TEST_SUITE_P(Table, RotateImageFailure,
                         testing::Values(FailureRow{"missing.png", "", "Erreur de chargement: "},
                                         FailureRow{"png-inside.jpg", "png", "Erreur de chargement: "},
                                         FailureRow{"jpeg-inside.png", "jpg", "Erreur de chargement: "},
                                         FailureRow{"photo.avif", "png", "Erreur de chargement: "},
                                         FailureRow{"drawing.svg", "text:<svg xmlns='http://www.w3.org/2000/svg'/>",
                                                    "Erreur de chargement: "},
                                         FailureRow{"raw.cr2", "tif", "Erreur de chargement: "},
                                         FailureRow{"damaged.jpg", "text:\xFF\xD8\xFF\xE0garbage",
                                                    "Erreur de chargement: "},
                                         FailureRow{"empty.png", "text:", "Erreur de chargement: "},
                                         FailureRow{"folder.png", "folder", "Erreur de chargement: "}),
                         [](const auto& info) { return test_name(info.param.name, info.index); });

// The file decodes, so the failure comes only when the turned picture is saved. Even then, the
// original keeps its bytes and no other file appears.
TEST(RotateImageEncodeFailure, AnIconTooLargeForItsFormatKeepsItsBytes) {
  // An icon whose embedded PNG is 300 px: it decodes, but no icon can hold it once turned.
  TempTree tree;
  const std::string png = encoded(plain_image(300, 300, {10, 20, 30}), ".png");
  // A fixed icon header is followed by two 32-bit values, the PNG's size and 22, each appended as
  // four bytes with the lowest byte first. The PNG comes after them.
  std::string icon("\0\0\1\0\1\0\0\0\0\0\1\0\x20\0", 14);
  for (uint32_t v : {static_cast<uint32_t>(png.size()), 22u})
    for (int i = 0; i < 4; ++i) icon += static_cast<char>((v >> (8 * i)) & 0xff);
  tree.file("big.ico", icon + png);
  const std::string before = file_bytes(tree.at("big.ico"));

  const RotateResult result = rotate_image(tree.at("big.ico"), 90);

  EXPECT_TRUE(starts_with(result.error, kSaveError)) << result.error.value_or("");
  EXPECT_EQ(file_bytes(tree.at("big.ico")), before);
  EXPECT_EQ(folder_names(tree.root()), std::vector<std::string>{"big.ico"});
}

// ---- the JPEG written beside a HEIC/HEIF file ----

TEST(RotateHeicToJpeg, WritesTheTurnedJpegBesideAndLeavesTheHeicAlone) {
  TempTree tree;
  tree.file("IMG_1.HEIC", "heic bytes");
  const std::string jpeg = encoded(corners_image(), ".jpg[Q=95]");

  // The HEIC file holds only placeholder text and still succeeds: the picture comes from the bytes
  // passed in, never from the HEIC file.
  const RotateResult result = rotate_heic_to_jpeg(tree.at("IMG_1.HEIC"), 90, as_bytes(jpeg));

  ASSERT_TRUE(result.success) << result.error.value_or("");
  // The new file takes the HEIC name with its extension changed to jpg, in the same folder.
  EXPECT_EQ(result.new_path, tree.at("IMG_1.jpg"));
  EXPECT_EQ(file_bytes(tree.at("IMG_1.HEIC")), "heic bytes");
  const VImage written = load_written(tree.at("IMG_1.jpg"));
  EXPECT_EQ(written_format(written), "jpegload");
  EXPECT_EQ(written.width(), 30);
  expect_corners(written, 1);
  EXPECT_EQ(folder_names(tree.root()), (std::vector<std::string>{"IMG_1.HEIC", "IMG_1.jpg"}));
}

// The passed bytes may be any format that decodes, here a PNG with an alpha band. The JPEG written
// from them has 3 bands, and -90 turns it 3 clockwise quarters.
TEST(RotateHeicToJpeg, TakesAnyDecodableBytesAndDropsAlpha) {
  TempTree tree;
  const VImage rgba = corners_image().bandjoin_const({128});
  // For a.heif the JPEG is written as a.jpg beside it.
  const RotateResult result = rotate_heic_to_jpeg(tree.at("a.heif"), -90, as_bytes(encoded(rgba, ".png")));
  ASSERT_TRUE(result.success) << result.error.value_or("");
  const VImage written = load_written(tree.at("a.jpg"));
  EXPECT_EQ(written.bands(), 3);
  expect_corners(written, 3);
}

TEST(RotateHeicToJpeg, KeepsFolderNamesThatLookLikeHeicNames) {
  TempTree tree;
  tree.folder("My.HEIC files");
  // The folder name holds ".HEIC", but only the file name's extension changes.
  const RotateResult result =
      rotate_heic_to_jpeg(tree.at("My.HEIC files/a.heic"), 180, as_bytes(encoded(corners_image(), ".png")));
  ASSERT_TRUE(result.success) << result.error.value_or("");
  EXPECT_EQ(result.new_path, tree.at("My.HEIC files/a.jpg"));
  EXPECT_EQ(folder_names(tree.root()), std::vector<std::string>{"My.HEIC files"});
}

struct HeicFailureRow {
  const char* name;
  std::string data;  // "corners" for a good picture, else these bytes
  const char* prefix;
};

// The leading box of a HEIC file: the page must send the JPEG it displays, not the HEIC itself.
const std::string kHeicStart(
    "\0\0\0\x18"
    "ftypheic\0\0\0\0mif1heic",
    24);

class RotateHeicToJpegFailure : public testing::TestWithParam<HeicFailureRow> {};

// taken.jpg exists before each case. A HEIC whose JPEG name would be taken.jpg, in either case of
// extension, must fail to create and leave that file's bytes alone. A missing folder also fails at
// creation.
TEST_P(RotateHeicToJpegFailure, AnswersTheErrorAndCreatesOrChangesNothing) {
  const HeicFailureRow& row = GetParam();
  TempTree tree;
  tree.file("taken.jpg", "an existing picture");
  // "corners" stands for a good PNG, so those cases fail only at creating the file.
  const std::string data = row.data == "corners" ? encoded(corners_image(), ".png") : row.data;
  const auto names_before = folder_names(tree.root());

  const RotateResult result = rotate_heic_to_jpeg(tree.at(row.name), 90, as_bytes(data));

  EXPECT_FALSE(result.success);
  EXPECT_FALSE(result.new_path);
  EXPECT_TRUE(starts_with(result.error, row.prefix)) << result.error.value_or("");
  EXPECT_EQ(folder_names(tree.root()), names_before);
  EXPECT_EQ(file_bytes(tree.at("taken.jpg")), "an existing picture");
}

// Empty bytes, text and the leading HEIC box all fail at loading: the bytes must be a picture that
// decodes, and HEIC data itself is refused.
INSTANTIATE_TEST_SUITE_P(Table, RotateHeicToJpegFailure,
                         testing::Values(HeicFailureRow{"a.heic", "", "Erreur de chargement: "},
                                         HeicFailureRow{"a.heic", kHeicStart, "Erreur de chargement: "},
                                         HeicFailureRow{"a.heic", "not a picture", "Erreur de chargement: "},
                                         HeicFailureRow{"taken.heic", "corners", "Erreur de création fichier: "},
                                         HeicFailureRow{"taken.HEIF", "corners", "Erreur de création fichier: "},
                                         HeicFailureRow{"no such folder/a.heic", "corners",
                                                        "Erreur de création fichier: "}),
                         [](const auto& info) { return test_name(info.param.name, info.index); });

// a.jpg exists as a link to another file. Writing the JPEG must fail to create rather than write
// through the link, and the linked file keeps its content.
TEST(RotateHeicToJpegTarget, ALinkAtTheNewNameIsNotFollowed) {
  TempTree tree;
  tree.file("elsewhere.jpg", "kept");
  tree.link("a.jpg", tree.at("elsewhere.jpg"));
  const RotateResult result = rotate_heic_to_jpeg(tree.at("a.heic"), 90, as_bytes(encoded(corners_image(), ".png")));
  EXPECT_TRUE(starts_with(result.error, kCreateError)) << result.error.value_or("");
  EXPECT_EQ(file_bytes(tree.at("elsewhere.jpg")), "kept");
}

// Each path holds a NUL. Cut at that byte, it would name a.png, or b.jpg for the HEIC name. Both
// calls must refuse it outright: a.png keeps its bytes and no b.jpg appears.
TEST(RotatePaths, HoldingNulAreRefusedAndNameNoOtherFile) {
  TempTree tree;
  save_as(corners_image(), tree.at("a.png"), "png");
  const std::string before = file_bytes(tree.at("a.png"));
  const std::string nul("\0", 1);

  const RotateResult turned = rotate_image(tree.at("a.png") + nul + ".png", 90);
  const RotateResult beside = rotate_heic_to_jpeg(tree.at("b.jpg") + nul + ".heic", 90, as_bytes(before));

  EXPECT_TRUE(starts_with(turned.error, kLoadError)) << turned.error.value_or("");
  EXPECT_TRUE(starts_with(beside.error, kCreateError)) << beside.error.value_or("");
  EXPECT_EQ(file_bytes(tree.at("a.png")), before);
  EXPECT_EQ(folder_names(tree.root()), std::vector<std::string>{"a.png"});
}

// ---- the JSON answer ----

struct JsonRow {
  RotateResult result;
  const char* json;
};

class RotateResultJson : public testing::TestWithParam<JsonRow> {};

// Output is compact, with the keys success, new_path and error in that order, and null for an
// absent value. Quotes and newlines inside strings are escaped. An invalid UTF-8 byte such as 0xFF
// becomes U+FFFD, written as its three UTF-8 bytes.
TEST_P(RotateResultJson, IsCompactWithItsThreeKeysInOrder) {
  EXPECT_EQ(app_lib::to_json(GetParam().result), GetParam().json);
}

INSTANTIATE_TEST_SUITE_P(
    Golden, RotateResultJson,
    testing::Values(JsonRow{{true, "/p/a.png", std::nullopt}, R"({"success":true,"new_path":"/p/a.png","error":null})"},
                    JsonRow{{false, std::nullopt, "HEIC_NOT_SUPPORTED"},
                            R"({"success":false,"new_path":null,"error":"HEIC_NOT_SUPPORTED"})"},
                    JsonRow{{true, "/p/a\"b\nc.png", std::nullopt},
                            R"({"success":true,"new_path":"/p/a\"b\nc.png","error":null})"},
                    JsonRow{{false, std::nullopt, "Erreur de création fichier: File exists"},
                            R"({"success":false,"new_path":null,"error":"Erreur de création fichier: File exists"})"},
                    JsonRow{{false, std::nullopt, "bad \xFF byte"},
                            R"({"success":false,"new_path":null,"error":"bad )"
                            "\xEF\xBF\xBD"
                            R"( byte"})"}));

// An uppercase HEIF name in a folder that does not exist is refused by its name alone, so the
// folder is never looked at.
TEST(RotateResultJsonOf, ARealRefusal) {
  EXPECT_EQ(app_lib::to_json(rotate_image("/nowhere/x.HEIF", 90)),
            R"({"success":false,"new_path":null,"error":"HEIC_NOT_SUPPORTED"})");
}

}  // namespace
