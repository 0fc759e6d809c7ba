#include "shell/services/image_route.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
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
#include "shell/services/full_picture_keeper.h"
#include "shell/services/image_pool.h"
#include "shell/services/picture_cache.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

constexpr const char* kPictureRoute = "/picture";
constexpr const char* kThumbnailRoute = "/thumbnail";
constexpr const char* kFullPictureRoute = "/full-picture";
constexpr const char* kTileRoute = "/tile";
// The pictures the page may read are the files it may read.
constexpr const char* kReadKey = "plugin:fs|read_file";
constexpr int kMaxBoxSide = 16384;
// The screen pictures kept: those made ahead and the last few shown, a few dozen at a window's size.
constexpr size_t kKeptPictureBytes = 16 << 20;

ImagePool& image_pool() {
  static ImagePool pool(std::max(1u, std::thread::hardware_concurrency()));
  return pool;
}

PictureCache& picture_cache() {
  static PictureCache cache(kKeptPictureBytes);
  return cache;
}

FullPictureKeeper& full_pictures() {
  static FullPictureKeeper keeper;
  return keeper;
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
    picture.reset();
    bytes.assign(text.begin(), text.end());
  }
};

using Finish = std::function<void(ImageAnswer)>;

void finish_with_text(const Finish& finish, guint status, const std::string& text) {
  Answer answer;
  answer.fail(status, text);
  finish(std::move(answer));
}

// The file a request names, judged and opened: the decoders read it through its /proc name.
struct OpenedFile {
  int fd;
  std::string judged;             // the path the access policy judged
  std::string name;               // /proc/self/fd/N
  const std::atomic<bool>* stop;  // set when a newer request makes this one useless
};

// Makes the answer for the opened file, or says why it cannot.
using Maker = std::function<app_lib::Done(const OpenedFile& file, Answer& answer)>;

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

app_lib::Done make_picture(const VarloLaunch& launch, app_lib::PictureSize box, const OpenedFile& opened,
                           Answer& answer) {
  struct stat file {};
  if (fstat(opened.fd, &file) != 0) return app_lib::failure(g_strerror(errno));
  bool kept = false;
  app_lib::Result<PictureCache::Picture> found = picture_cache().find_or_make(
      picture_key(opened.judged, file, box),
      [&]() -> app_lib::Result<app_lib::ScreenPicture> {
        std::optional<app_lib::ScreenPicture> launched = from_launch_picture(launch, opened.fd, box);
        if (launched) return std::move(*launched);
        return app_lib::picture_functions().shrink_to_box(opened.name, box, opened.stop);
      },
      &kept, opened.stop);
  if (!found) return found.error();
  const app_lib::ScreenPicture& picture = **found;
  answer.picture = *found;
  answer.status = 200;
  answer.mime = picture.mime;
  answer.headers = {{"X-Natural-Width", std::to_string(picture.natural.width)},
                    {"X-Natural-Height", std::to_string(picture.natural.height)},
                    {"X-Shown-Width", std::to_string(picture.shown.width)},
                    {"X-Shown-Height", std::to_string(picture.shown.height)},
                    {"X-Frames", std::to_string(picture.frames)},
                    {"X-Still", picture.still ? "1" : "0"},
                    {"X-Colours", colours_header(picture.colours)},
                    {"X-Kept", kept ? "true" : "false"}};
  return std::nullopt;
}

app_lib::Done make_thumbnail(const OpenedFile& opened, Answer& answer) {
  app_lib::Result<std::vector<uint8_t>> thumbnail = app_lib::picture_functions().thumbnail_jpeg(opened.name);
  if (!thumbnail) return thumbnail.error();
  answer.bytes = std::move(*thumbnail);
  answer.status = 200;
  answer.mime = "image/jpeg";
  return std::nullopt;
}

// The full-size decode of the file open as `file`, asked as `asked` for the page's load `ticket`:
// the one kept, else made now; null (and `answer` says so) when a newer load has begun.
app_lib::Result<app_lib::FullPictureHandle> kept_full_picture(uint64_t ticket, const std::string& asked,
                                                              const std::string& file, Answer& answer) {
  app_lib::Result<app_lib::FullPictureHandle> kept = full_pictures().for_load(
      ticket, asked, [&file] { return app_lib::picture_functions().decode_full_picture(file); });
  if (kept && !*kept) answer.fail(409, "superseded by a newer request");
  return kept;
}

app_lib::Done make_tile(uint64_t ticket, const std::string& asked, app_lib::TileAddress address,
                        const std::string& file, Answer& answer) {
  const app_lib::Result<app_lib::FullPictureHandle> kept = kept_full_picture(ticket, asked, file, answer);
  if (!kept) return kept.error();
  if (!*kept) return std::nullopt;
  app_lib::Result<app_lib::ScreenPicture> tile = app_lib::picture_functions().picture_tile(**kept, address);
  if (!tile) return tile.error();
  answer.status = 200;
  answer.mime = tile->mime;
  answer.bytes = std::move(tile->bytes);
  answer.headers = {{"X-Shown-Width", std::to_string(tile->shown.width)},
                    {"X-Shown-Height", std::to_string(tile->shown.height)}};
  return std::nullopt;
}

void post_job(const Finish& finish, const std::shared_ptr<const AccessChecker>& judge, ImageLane lane, uint64_t stamp,
              const std::string& shown, const Maker& make) {
  auto grants = judge->matching_grants(kReadKey, "main", "main", true);
  if (grants.empty()) return finish_with_text(finish, 403, "Command " + std::string(kReadKey) + " not allowed by ACL");
  auto answer = std::make_shared<Answer>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  image_pool().post(ImageJob{
      lane, stamp,
      [answer, judge, grants, shown, make, stop] {
        // A path that is not UTF-8 comes in the channel's URI form; refusals name it as it came.
        const std::optional<std::string> asked = from_channel_path(shown);
        PathDecision decision = asked ? judge->decide_path(*asked, grants) : PathDecision{};
        if (!decision.path) return answer->fail(403, "forbidden path: " + shown);
        // The file decoded is the file judged: opened as prepared, then read through its descriptor.
        const app_lib::UniqueFd opened(open_prepared(*decision.path, O_RDONLY | O_NOCTTY | O_NONBLOCK));
        if (!opened) return answer->fail(422, "cannot show " + shown + ": " + g_strerror(errno));
        // An exception: the picture library could not be loaded.
        app_lib::Done failed;
        try {
          failed = make({opened.get(), *decision.path, "/proc/self/fd/" + std::to_string(opened.get()), stop.get()},
                        *answer);
        } catch (const std::exception& e) {
          failed = app_lib::failure(e.what());
        }
        if (!failed) return;
        if (stop->load()) return answer->fail(409, "superseded by a newer request");
        answer->fail(422, "cannot show " + shown + ": " + failed->text);
      },
      [finish, answer] { finish(std::move(*answer)); },
      [finish] { finish_with_text(finish, 409, "superseded by a newer request"); }, stop});
}

// /full-picture?path=P&ticket=T makes the full-size decode of P for the page's load T ahead of a
// zoom (204 once it is made); without a path, load T shows a picture that needs none (204 at once).
// /tile?path=P&ticket=T&level=L&column=C&row=R answers that tile of the decode, made first if need be.
void answer_full_picture_route(const Finish& finish, const std::shared_ptr<const AccessChecker>& judge,
                               const std::string& route, const std::string& shown,
                               std::map<std::string, std::string>& params) {
  const auto ticket = number(params["ticket"]);
  if (!ticket) return finish_with_text(finish, 400, "the request has no ticket");
  if (route == kFullPictureRoute) {
    if (shown.empty()) {
      full_pictures().load_begun(*ticket);
      return finish_with_text(finish, 204, "");
    }
    return post_job(finish, judge, ImageLane::Display, *ticket, shown,
                    [ticket = *ticket, shown](const OpenedFile& file, Answer& answer) -> app_lib::Done {
                      const app_lib::Result<app_lib::FullPictureHandle> kept =
                          kept_full_picture(ticket, shown, file.name, answer);
                      if (!kept) return kept.error();
                      if (*kept) answer.status = 204;
                      return std::nullopt;
                    });
  }
  const auto level = number(params["level"]), column = number(params["column"]), row = number(params["row"]);
  if (shown.empty() || !level || !column || !row || *level > uint64_t(app_lib::kMostTileLevel) ||
      *column > uint64_t(kMaxBoxSide) || *row > uint64_t(kMaxBoxSide))
    return finish_with_text(finish, 400, "the tile request needs a path, a ticket, a level, a column and a row");
  const app_lib::TileAddress address{int(*level), int(*column), int(*row)};
  post_job(finish, judge, ImageLane::Display, *ticket, shown,
           [ticket = *ticket, shown, address](const OpenedFile& file, Answer& answer) {
             return make_tile(ticket, shown, address, file.name, answer);
           });
}

// The answer's body: a kept picture's bytes are sent as they are kept, without a copy.
GBytes* body_of(ImageAnswer& answer) {
  if (!answer.picture) return bytes_from(std::move(answer.bytes));
  auto* held = new std::shared_ptr<const app_lib::ScreenPicture>(std::move(answer.picture));
  return g_bytes_new_with_free_func(
      (*held)->bytes.data(), (*held)->bytes.size(),
      [](gpointer p) { delete static_cast<std::shared_ptr<const app_lib::ScreenPicture>*>(p); }, held);
}

}  // namespace

bool is_image_route(const char* path) {
  return path && (g_strcmp0(path, kPictureRoute) == 0 || g_strcmp0(path, kThumbnailRoute) == 0 ||
                  g_strcmp0(path, kFullPictureRoute) == 0 || g_strcmp0(path, kTileRoute) == 0);
}

void serve_image_route(WebKitURISchemeRequest* request, const char* path) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const ImageRequest asked{path, method ? method : "", webkit_uri_scheme_request_get_uri(request),
                           from_main_frame(request)};
  const Application::State* state = running_shell();
  g_object_ref(request);
  answer_image_request(asked, state->access_checker, state->launch, [request](ImageAnswer answer) {
    GBytes* bytes = body_of(answer);
    finish_scheme_request(request, answer.status, bytes, answer.mime.c_str(), answer.headers);
    g_bytes_unref(bytes);
    g_object_unref(request);
  });
}

void answer_image_request(const ImageRequest& request, const std::shared_ptr<const AccessChecker>& judge,
                          const VarloLaunch& launch, const Finish& finish) {
  if (!request.from_main_frame) return finish_with_text(finish, 403, "not allowed");
  if (request.method != "GET") return finish_with_text(finish, 405, "the image routes take GET requests");
  auto params = query_params(request.uri.c_str());
  const std::string shown = params["path"];
  if (request.route == kFullPictureRoute || request.route == kTileRoute)
    return answer_full_picture_route(finish, judge, request.route, shown, params);
  if (shown.empty()) return finish_with_text(finish, 400, "the request names no path");
  if (request.route == kThumbnailRoute) {
    auto run = number(params["run"]);
    if (!run) return finish_with_text(finish, 400, "the thumbnail request has no run number");
    return post_job(finish, judge, ImageLane::Thumbnail, *run, shown, make_thumbnail);
  }
  auto width = number(params["width"]), height = number(params["height"]);
  auto ticket = number(params["ticket"]), ahead = number(params["ahead"]);
  if (!width || !height || !(ticket || ahead) || *width == 0 || *height == 0 || *width > kMaxBoxSide ||
      *height > kMaxBoxSide)
    return finish_with_text(finish, 400,
                            "the picture request needs a ticket or a run ahead, and a box of 1 to 16384 pixels a side");
  const app_lib::PictureSize box{int(*width), int(*height)};
  Maker make = [launch, box](const OpenedFile& file, Answer& answer) {
    return make_picture(launch, box, file, answer);
  };
  if (!ticket) return post_job(finish, judge, ImageLane::Ahead, *ahead, shown, make);
  full_pictures().load_begun(*ticket);
  // The page's newer run ahead (another folder, another box) makes the older one's waiting work useless.
  if (ahead) image_pool().drop_older(ImageLane::Ahead, *ahead);
  post_job(finish, judge, ImageLane::Display, *ticket, shown, make);
}

}  // namespace shell
