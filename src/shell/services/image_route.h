// The image routes of the varlo scheme, GET requests of the main page made natively off the main
// thread and judged by the access policy exactly like the page's file reads:
//   /picture?path=P&width=W&height=H&ticket=T[&ahead=A]  the picture of P shrunk to fit W x H
//       pixels, with its whole size in the headers X-Natural-Width, X-Natural-Height, its own in
//       X-Shown-Width, X-Shown-Height, the frame count in X-Frames, X-Still "1" for an animation
//       too costly to animate, X-Colours how its colours were brought to sRGB ("none",
//       "profile", "cmyk"), and X-Kept "true" when it was kept from before (shown lately or made
//       ahead) rather than decoded for this request;
//   /picture?path=P&width=W&height=H&ahead=A  the same picture made ahead of navigation (run A),
//       after every picture asked with a ticket and before the thumbnails;
//   /thumbnail?path=P&run=R  the JPEG thumbnail of P (the page stores it in its cache);
//   /full-picture?path=P&ticket=T  the full-size decode of P made ahead and kept for the page's
//       load T (204 once made; without a path, load T keeps none);
//   /tile?path=P&ticket=T&level=L&column=C&row=R  a tile of that decode (files/shrink.h), its
//       size in X-Shown-Width, X-Shown-Height.
// A request stamped with a newer ticket (or run) drops the older ones of its kind still waiting;
// a ticket's request with a newer run ahead also drops the waiting work of the older runs ahead.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "files/shrink.h"
#include "shell/launch.h"
#include "shell/scheme_response.h"

namespace shell {

class AccessChecker;

bool is_image_route(const char* path);
void serve_image_route(WebKitURISchemeRequest* request, const char* path);

// One request of an image route as the scheme gave it, and whether it came through the main
// frame's channel.
struct ImageRequest {
  std::string route;  // "/picture", "/thumbnail", "/full-picture" or "/tile"
  std::string method;
  std::string uri;  // with its query
  bool from_main_frame = false;
};

// What a route answers: the status, the body and its type, the headers that the page reads.
struct ImageAnswer {
  guint status = 500;
  std::vector<uint8_t> bytes;
  std::shared_ptr<const app_lib::ScreenPicture> picture;  // a kept picture, whose bytes are the body
  std::string mime = "text/plain; charset=utf-8";
  HeaderList headers;
};

// Answers `request` for the page, judged by `judge`, with what the executable made (`launch`);
// `finish` gets the answer on the main thread: at once for a request refused as it stands, else
// once its picture is made or a newer request has dropped it.
void answer_image_request(const ImageRequest& request, const std::shared_ptr<const AccessChecker>& judge,
                          const VarloLaunch& launch, const std::function<void(ImageAnswer)>& finish);

}  // namespace shell
