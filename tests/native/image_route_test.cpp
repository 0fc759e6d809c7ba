// The image routes as the page asks them: requests refused as they stand, paths judged by the
// policy, screen pictures and thumbnails made off the main thread, and the launch picture that the
// executable decoded taken for the launch file alone.
#include "shell/services/image_route.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "fs_fixture.h"
#include "image_fixtures.h"
#include "manifest/access_policy.h"
#include "shell/access.h"
#include "shell/channel_path.h"
#include "test_names.h"
#include "time_scale.h"

namespace {

using shell::ImageAnswer;

// The executable's decode of the launch file: a 64 x 48 picture of a 640 x 480 one, which the
// file on disk is not, so an answer made from it shows.
struct LaunchDecode {
  // Identity of the launch file, set by the test that uses the launch picture; launch_picture
  // compares an opened descriptor against these two fields.
  dev_t device = 0;
  ino_t inode = 0;
  // Counts every call to launch_picture, matched or not, so a test can tell whether a route
  // consulted it at all.
  int asked = 0;
} g_launch;

// Stands in for the executable's decode of the launch file: it succeeds only when fd refers to the
// same device and inode as g_launch, so any path that opens that file, links included, matches,
// and any other file gets false.
bool launch_picture(int fd, VarloPicture* picture) {
  ++g_launch.asked;
  struct stat st {};
  // A failed fstat or any other file returns false before the picture is touched.
  if (fstat(fd, &st) != 0 || st.st_dev != g_launch.device || st.st_ino != g_launch.inode) return false;
  const int width = 64, height = 48;
  // Four bytes per pixel: 64 * 48 * 4 = 12288 bytes, each set to the same value, with the stride
  // matching the row width.
  picture->pixels = static_cast<unsigned char*>(std::malloc(size_t(width) * height * 4));
  std::memset(picture->pixels, 0x80, size_t(width) * height * 4);
  picture->width = width;
  picture->height = height;
  picture->stride = width * 4;
  // The natural size differs from the 40 x 30 file on disk, so the X-Natural-Width header shows
  // which decode made the answer.
  picture->natural_width = 640;
  picture->natural_height = 480;
  return true;
}

// With no reserved characters allowed and UTF-8 not allowed, g_uri_escape_string percent-escapes
// slashes and any non-ASCII byte, so a path goes into the query as one value; g_autofree frees the
// buffer once it is copied into the returned string.
std::string escaped(const std::string& text) {
  g_autofree char* out = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  return out;
}

class ImageRoute : public testing::Test {
 protected:
  void SetUp() override {
    // home/.cache is the checker's cache folder, home/pics holds the readable pictures, and
    // home/.hidden holds one that the policy refuses.
    for (const char* folder : {"home/.cache", "home/pics", "home/.hidden"}) tree.folder(folder);
    for (const char* name :
         {"home/pics/photo.png", "home/pics/other.png", "home/pics/caf\xE9.png", "home/.hidden/secret.png"})
      image_fixtures::save_as(image_fixtures::corners_image(40, 30), tree.at(name), "png");
    // A .jpg whose content is text, so decoding fails and the route answers 422.
    tree.file("home/pics/notes.jpg", "not a picture");
    checker = std::make_shared<shell::AccessChecker>(manifest::build_access_policy(), tree.at("home/.cache"));
    // Clears the launch identity and the call count left by an earlier test.
    g_launch = {};
  }

  // The answer to `route`?`query`, once it has come (on the main thread, as the scheme gets it).
  ImageAnswer ask(const std::string& route, const std::string& query, const std::string& method = "GET",
                  bool from_main_frame = true, VarloLaunch launch = {}) {
    // Stays empty until the callback runs; the loop below polls it.
    std::optional<ImageAnswer> answer;
    shell::answer_image_request({route, method, "varlo://localhost" + route + "?" + query, from_main_frame}, checker,
                                launch, [&answer](ImageAnswer given) { answer = std::move(given); });
    // The answer is delivered through the main context, so it is iterated until the callback has
    // run or the scaled deadline passes.
    const gint64 deadline = scaled_deadline(20);
    while (!answer && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    // A missing answer is a non-fatal failure; the empty answer returned then makes the caller's
    // own checks fail as well.
    if (!answer) {
      ADD_FAILURE() << "no answer to " << route << "?" << query;
      return {};
    }
    return std::move(*answer);
  }

  // The box is square, side by side, so the picture's own aspect ratio decides which side limits
  // it; the ticket defaults to 1.
  std::string picture_query(const std::string& relative, int side = 20, int ticket = 1) const {
    return "path=" + escaped(tree.at(relative)) + "&width=" + std::to_string(side) + "&height=" + std::to_string(side) +
           "&ticket=" + std::to_string(ticket);
  }

  TempTree tree;
  std::shared_ptr<shell::AccessChecker> checker;
};

// For the error routes the answer's bytes carry the reason text.
std::string text_of(const ImageAnswer& answer) { return std::string(answer.bytes.begin(), answer.bytes.end()); }

// The body sent: a kept picture's bytes, else the answer's own.
const std::vector<uint8_t>& body_of(const ImageAnswer& answer) {
  // The picture route can answer with a kept picture, whose bytes then take the place of the
  // answer's own.
  return answer.picture ? answer.picture->bytes : answer.bytes;
}

std::map<std::string, std::string> headers_of(const ImageAnswer& answer) {
  return {answer.headers.begin(), answer.headers.end()};
}

struct RefusedRow {
  const char* what;
  const char* route;
  // Only the first "$PHOTO" is replaced, 6 being its length.
  const char* query;  // "$PHOTO" stands for the readable picture's path
  const char* method;
  bool from_main_frame;
  guint status;
  const char* text;
};

// Lets gtest print a failing row by its description.
void PrintTo(const RefusedRow& row, std::ostream* os) { *os << row.what; }

class RefusedImageRequests : public ImageRoute, public testing::WithParamInterface<RefusedRow> {};

TEST_P(RefusedImageRequests, AreAnsweredWithTheirReason) {
  const RefusedRow& row = GetParam();
  std::string query = row.query;
  // The photo's path is escaped the same way picture_query escapes it.
  if (const size_t at = query.find("$PHOTO"); at != std::string::npos)
    query.replace(at, 6, escaped(tree.at("home/pics/photo.png")));
  const ImageAnswer answer = ask(row.route, query, row.method, row.from_main_frame);
  EXPECT_EQ(answer.status, row.status);
  EXPECT_EQ(text_of(answer), row.text);
}

// One message covers a missing ticket, a side of 0, a side of 16385 and a side written as 1e3, so
// only decimal sides from 1 to 16384 pass.
constexpr const char* kBoxNeeded =
    "the picture request needs a ticket or a run ahead, and a box of 1 to 16384 pixels a side";
// Shared by a missing run, trailing letters, a minus sign and 18446744073709551616, which is one
// past the largest 64-bit unsigned value.
constexpr const char* kRunNeeded = "the thumbnail request has no run number";

INSTANTIATE_TEST_SUITE_P(
    Requests, RefusedImageRequests,
    testing::Values(
        RefusedRow{"from another frame", "/picture", "path=$PHOTO&width=9&height=9&ticket=1", "GET", false, 403,
                   "not allowed"},
        RefusedRow{"posted", "/thumbnail", "path=$PHOTO&run=1", "POST", true, 405,
                   "the image routes take GET requests"},
        RefusedRow{"without a path", "/picture", "width=9&height=9&ticket=1", "GET", true, 400,
                   "the request names no path"},
        RefusedRow{"a thumbnail without a run", "/thumbnail", "path=$PHOTO", "GET", true, 400, kRunNeeded},
        RefusedRow{"a run that is no number", "/thumbnail", "path=$PHOTO&run=12abc", "GET", true, 400, kRunNeeded},
        RefusedRow{"a negative run", "/thumbnail", "path=$PHOTO&run=-1", "GET", true, 400, kRunNeeded},
        RefusedRow{"a run past 64 bits", "/thumbnail", "path=$PHOTO&run=18446744073709551616", "GET", true, 400,
                   kRunNeeded},
        RefusedRow{"a picture without a ticket", "/picture", "path=$PHOTO&width=9&height=9", "GET", true, 400,
                   kBoxNeeded},
        RefusedRow{"a box of width 0", "/picture", "path=$PHOTO&width=0&height=9&ticket=1", "GET", true, 400,
                   kBoxNeeded},
        RefusedRow{"a box too high", "/picture", "path=$PHOTO&width=9&height=16385&ticket=1", "GET", true, 400,
                   kBoxNeeded},
        RefusedRow{"a width in another notation", "/picture", "path=$PHOTO&width=1e3&height=9&ticket=1", "GET", true,
                   400, kBoxNeeded},
        RefusedRow{"a relative path", "/picture", "path=pics/photo.png&width=9&height=9&ticket=1", "GET", true, 403,
                   "forbidden path: pics/photo.png"},
        RefusedRow{"a text that names no path", "/thumbnail", "path=file%3A%2F%2F%25ZZ&run=1", "GET", true, 403,
                   "forbidden path: file://%ZZ"},
        RefusedRow{"a tile without a ticket", "/tile", "path=$PHOTO&level=0&column=0&row=0", "GET", true, 400,
                   "the request has no ticket"},
        RefusedRow{"a tile of a level beyond the last", "/tile", "path=$PHOTO&ticket=1&level=99&column=0&row=0", "GET",
                   true, 400, "the tile request needs a path, a ticket, a level, a column and a row"},
        RefusedRow{"a full picture posted", "/full-picture", "path=$PHOTO&ticket=1", "POST", true, 405,
                   "the image routes take GET requests"}),
    PrintedName{});

// The 40 x 30 photo in a 20 x 20 box is limited by its width: the factor is 20 / 40 = 0.5, giving
// 20 x 15.
TEST_F(ImageRoute, APictureIsShrunkToItsBoxWithItsSizesInTheHeaders) {
  const ImageAnswer answer = ask("/picture", picture_query("home/pics/photo.png"));
  ASSERT_EQ(answer.status, 200u) << text_of(answer);
  EXPECT_EQ(answer.mime, "image/jpeg");
  ASSERT_GE(body_of(answer).size(), 2u);
  // 0xFF 0xD8 opens every JPEG stream, matching the image/jpeg type.
  EXPECT_EQ(body_of(answer)[0], 0xFF);
  EXPECT_EQ(body_of(answer)[1], 0xD8);
  std::map<std::string, std::string> expected = {
      {"X-Natural-Width", "40"}, {"X-Natural-Height", "30"}, {"X-Shown-Width", "20"}, {"X-Shown-Height", "15"},
      {"X-Frames", "1"},         {"X-Still", "0"},           {"X-Colours", "none"},   {"X-Kept", "false"}};
  EXPECT_EQ(headers_of(answer), expected);
  // Asked again, it is the picture kept, not decoded anew.
  const ImageAnswer again = ask("/picture", picture_query("home/pics/photo.png"));
  // The second, identical request differs only in X-Kept; its body is byte for byte the first one.
  expected["X-Kept"] = "true";
  EXPECT_EQ(headers_of(again), expected);
  EXPECT_EQ(body_of(again), body_of(answer));
}

TEST_F(ImageRoute, AThumbnailIsAJpeg) {
  const ImageAnswer answer = ask("/thumbnail", "path=" + escaped(tree.at("home/pics/photo.png")) + "&run=3");
  ASSERT_EQ(answer.status, 200u) << text_of(answer);
  EXPECT_EQ(answer.mime, "image/jpeg");
  ASSERT_GE(answer.bytes.size(), 2u);
  EXPECT_EQ(answer.bytes[0], 0xFF);
}

// A refused path is named in the reason exactly as the request gave it.
TEST_F(ImageRoute, PathsAreJudgedByThePolicyAndNamedAsTheyCame) {
  const std::string hidden = tree.at("home/.hidden/secret.png");
  ImageAnswer answer = ask("/picture", picture_query("home/.hidden/secret.png"));
  EXPECT_EQ(answer.status, 403u);
  EXPECT_EQ(text_of(answer), "forbidden path: " + hidden);

  // A name that is not UTF-8 comes in the channel's URI form and is found by it.
  const std::string latin = shell::to_channel_path(tree.at("home/pics/caf\xE9.png"));
  // The channel form of a non-UTF-8 name is a different text from the raw path, yet the route
  // still finds the file from it.
  ASSERT_NE(latin, tree.at("home/pics/caf\xE9.png"));
  answer = ask("/picture", "path=" + escaped(latin) + "&width=20&height=20&ticket=2");
  EXPECT_EQ(answer.status, 200u) << text_of(answer);
  EXPECT_EQ(headers_of(answer)["X-Natural-Width"], "40");

  // An empty policy allows nothing, so even the readable photo is refused with the ACL's reason.
  checker = std::make_shared<shell::AccessChecker>(manifest::AccessPolicy{}, tree.at("home/.cache"));
  answer = ask("/picture", picture_query("home/pics/photo.png"));
  EXPECT_EQ(answer.status, 403u);
  EXPECT_EQ(text_of(answer), "Command plugin:fs|read_file not allowed by ACL");
}

TEST_F(ImageRoute, AFileThatIsNoPictureIsRefusedWithTheDecodersReason) {
  const std::string shown = tree.at("home/pics/notes.jpg");
  const ImageAnswer answer = ask("/picture", picture_query("home/pics/notes.jpg"));
  EXPECT_EQ(answer.status, 422u);
  // Only the prefix is fixed, since the decoder's own reason follows it.
  EXPECT_TRUE(text_of(answer).starts_with("cannot show " + shown + ": ")) << text_of(answer);
  // Thumbnails of an undecodable file are refused with the same status.
  EXPECT_EQ(ask("/thumbnail", "path=" + escaped(shown) + "&run=1").status, 422u);
}

TEST_F(ImageRoute, TheLaunchPictureServesTheLaunchFileAlone) {
  struct stat st {};
  // The photo's device and inode become the launch identity that launch_picture accepts.
  ASSERT_EQ(stat(tree.at("home/pics/photo.png").c_str(), &st), 0);
  g_launch.device = st.st_dev;
  g_launch.inode = st.st_ino;
  VarloLaunch launch{};
  launch.launch_picture = launch_picture;

  // Through a link, the file opened is still the launch file.
  tree.link("home/pics/link.png", "photo.png");
  // The link resolves to the same inode, so both names are served from the launch decode: 640 x
  // 480 in a 32 x 32 box scales by 32 / 640 = 0.05, giving 32 x 24.
  for (const char* name : {"home/pics/photo.png", "home/pics/link.png"}) {
    const ImageAnswer answer = ask("/picture", picture_query(name, 32), "GET", true, launch);
    ASSERT_EQ(answer.status, 200u) << text_of(answer);
    EXPECT_EQ(headers_of(answer)["X-Natural-Width"], "640") << name;
    EXPECT_EQ(headers_of(answer)["X-Shown-Width"], "32") << name;
    EXPECT_EQ(headers_of(answer)["X-Shown-Height"], "24") << name;
  }
  // other.png fails the inode check, so it is decoded from disk and keeps its natural width of 40.
  const ImageAnswer other = ask("/picture", picture_query("home/pics/other.png", 32), "GET", true, launch);
  EXPECT_EQ(headers_of(other)["X-Natural-Width"], "40");
  // Thumbnails are made from the file itself.
  const int asked = g_launch.asked;
  EXPECT_EQ(ask("/thumbnail", "path=" + escaped(tree.at("home/pics/photo.png")) + "&run=1", "GET", true, launch).status,
            200u);
  // The count is unchanged, so the thumbnail route never called launch_picture.
  EXPECT_EQ(g_launch.asked, asked);
}

}  // namespace
