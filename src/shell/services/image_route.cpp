#include "shell/services/image_route.h"

#include <fcntl.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "files/picture_library.h"
#include "shell/access.h"
#include "shell/channel.h"
#include "shell/channel_path.h"
#include "shell/path_preparation.h"
#include "shell/scheme_response.h"
#include "shell/services/image_pool.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

constexpr const char* kPictureRoute = "/picture";
constexpr const char* kThumbnailRoute = "/thumbnail";
// The pictures the page may read are the files it may read.
constexpr const char* kReadKey = "plugin:fs|read_file";
constexpr int kMaxBoxSide = 16384;

ImagePool& image_pool() {
  static ImagePool pool(std::max(1u, std::thread::hardware_concurrency()));
  return pool;
}

std::optional<uint64_t> number(const std::string& text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// What one request answers, made on a worker and sent on the main thread.
struct Answer : ImageAnswer {
  void fail(guint code, const std::string& text) {
    status = code;
    bytes.assign(text.begin(), text.end());
  }
};

using Finish = std::function<void(ImageAnswer)>;

void finish_with_text(const Finish& finish, guint status, const std::string& text) {
  Answer answer;
  answer.fail(status, text);
  finish(std::move(answer));
}

// Makes the answer for the file open as `fd`, named `path` for the decoders, or says why it cannot.
using Maker = std::function<app_lib::Done(int fd, const std::string& path, Answer& answer)>;

// The launch picture the executable decoded, shrunk for `box`, when `fd` is its file: the page's
// first picture is not decoded a second time.
std::optional<app_lib::ScreenPicture> from_launch_picture(const VarloLaunch& launch, int fd, app_lib::PictureSize box) {
  VarloPicture decoded{};
  if (!launch.launch_picture || !launch.launch_picture(fd, &decoded)) return std::nullopt;
  std::unique_ptr<unsigned char, decltype(&std::free)> owned(decoded.pixels, &std::free);
  return app_lib::picture_functions().shrink_decoded_to_box(
      {decoded.pixels,
       decoded.width,
       decoded.height,
       decoded.stride,
       {decoded.natural_width, decoded.natural_height},
       decoded.from_profile ? app_lib::ColourConversion::Profile : app_lib::ColourConversion::None},
      box);
}

// How the picture's colours were brought to sRGB, for the page to tell whether the web view shows
// the file's own bytes in the same colours.
const char* colours_header(app_lib::ColourConversion colours) {
  switch (colours) {
    case app_lib::ColourConversion::Profile: return "profile";
    case app_lib::ColourConversion::Cmyk: return "cmyk";
    case app_lib::ColourConversion::None: break;
  }
  return "none";
}

app_lib::Done make_picture(const VarloLaunch& launch, app_lib::PictureSize box, int fd, const std::string& path,
                           Answer& answer) {
  std::optional<app_lib::ScreenPicture> launched = from_launch_picture(launch, fd, box);
  app_lib::Result<app_lib::ScreenPicture> shrunk =
      launched ? std::move(*launched) : app_lib::picture_functions().shrink_to_box(path, box);
  if (!shrunk) return shrunk.error();
  app_lib::ScreenPicture& picture = *shrunk;
  answer.status = 200;
  answer.mime = picture.mime;
  answer.bytes = std::move(picture.bytes);
  answer.headers = {{"X-Natural-Width", std::to_string(picture.natural.width)},
                    {"X-Natural-Height", std::to_string(picture.natural.height)},
                    {"X-Shown-Width", std::to_string(picture.shown.width)},
                    {"X-Shown-Height", std::to_string(picture.shown.height)},
                    {"X-Frames", std::to_string(picture.frames)},
                    {"X-Still", picture.still ? "1" : "0"},
                    {"X-Colours", colours_header(picture.colours)}};
  return std::nullopt;
}

app_lib::Done make_thumbnail(int, const std::string& path, Answer& answer) {
  app_lib::Result<std::vector<uint8_t>> thumbnail = app_lib::picture_functions().thumbnail_jpeg(path);
  if (!thumbnail) return thumbnail.error();
  answer.bytes = std::move(*thumbnail);
  answer.status = 200;
  answer.mime = "image/jpeg";
  return std::nullopt;
}

void post_job(const Finish& finish, std::shared_ptr<const AccessChecker> judge, ImageLane lane, uint64_t stamp,
              std::string shown, Maker make) {
  auto grants = judge->matching_grants(kReadKey, "main", "main", true);
  if (grants.empty()) return finish_with_text(finish, 403, "Command " + std::string(kReadKey) + " not allowed by ACL");
  auto answer = std::make_shared<Answer>();
  image_pool().post(ImageJob{lane, stamp,
                             [answer, judge, grants, shown, make] {
                               // A path that is not UTF-8 comes in the channel's URI form; refusals name it as it came.
                               const std::optional<std::string> asked = from_channel_path(shown);
                               PathDecision decision = asked ? judge->decide_path(*asked, grants) : PathDecision{};
                               if (!decision.path) return answer->fail(403, "forbidden path: " + shown);
                               // The file decoded is the file judged: opened as prepared, then read through its
                               // descriptor.
                               const app_lib::UniqueFd opened(
                                   open_prepared(*decision.path, O_RDONLY | O_NOCTTY | O_NONBLOCK));
                               if (!opened) return answer->fail(422, "cannot show " + shown + ": " + g_strerror(errno));
                               // An exception: the picture library could not be loaded.
                               app_lib::Done failed;
                               try {
                                 failed = make(opened.get(), "/proc/self/fd/" + std::to_string(opened.get()), *answer);
                               } catch (const std::exception& e) {
                                 failed = app_lib::failure(e.what());
                               }
                               if (failed) answer->fail(422, "cannot show " + shown + ": " + failed->text);
                             },
                             [finish, answer] { finish(std::move(*answer)); },
                             [finish] { finish_with_text(finish, 409, "superseded by a newer request"); }});
}

}  // namespace

bool is_image_route(const char* path) {
  return path && (g_strcmp0(path, kPictureRoute) == 0 || g_strcmp0(path, kThumbnailRoute) == 0);
}

void serve_image_route(WebKitURISchemeRequest* request, const char* path) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const ImageRequest asked{path, method ? method : "", webkit_uri_scheme_request_get_uri(request),
                           from_main_frame(request)};
  const Application::State* state = running_shell();
  g_object_ref(request);
  answer_image_request(asked, state->access_checker, state->launch, [request](ImageAnswer answer) {
    GBytes* bytes = bytes_from(std::move(answer.bytes));
    finish_scheme_request(request, answer.status, bytes, answer.mime.c_str(), answer.headers);
    g_bytes_unref(bytes);
    g_object_unref(request);
  });
}

void answer_image_request(const ImageRequest& request, std::shared_ptr<const AccessChecker> judge,
                          const VarloLaunch& launch, Finish finish) {
  if (!request.from_main_frame) return finish_with_text(finish, 403, "not allowed");
  if (request.method != "GET") return finish_with_text(finish, 405, "the image routes take GET requests");
  auto params = query_params(request.uri.c_str());
  const std::string shown = params["path"];
  if (shown.empty()) return finish_with_text(finish, 400, "the request names no path");
  if (request.route == kThumbnailRoute) {
    auto run = number(params["run"]);
    if (!run) return finish_with_text(finish, 400, "the thumbnail request has no run number");
    return post_job(finish, judge, ImageLane::Thumbnail, *run, shown, make_thumbnail);
  }
  auto width = number(params["width"]), height = number(params["height"]), ticket = number(params["ticket"]);
  if (!width || !height || !ticket || *width == 0 || *height == 0 || *width > kMaxBoxSide || *height > kMaxBoxSide)
    return finish_with_text(finish, 400, "the picture request needs a ticket and a box of 1 to 16384 pixels a side");
  const app_lib::PictureSize box{int(*width), int(*height)};
  post_job(finish, judge, ImageLane::Display, *ticket, shown,
           [launch, box](int fd, const std::string& file, Answer& answer) {
             return make_picture(launch, box, fd, file, answer);
           });
}

}  // namespace shell
