// The image routes of the varlo scheme, GET requests of the main page made natively off the main
// thread and judged by the access policy exactly like the page's file reads:
//   /picture?path=P&width=W&height=H&ticket=T  the picture of P shrunk to fit W x H pixels, with
//       its whole size in the headers X-Natural-Width, X-Natural-Height, its own in
//       X-Shown-Width, X-Shown-Height, and the frame count in X-Frames;
//   /thumbnail?path=P&run=R  the JPEG thumbnail of P (the page stores it in its cache);
//   /full-picture?path=P&ticket=T  the full-size decode of P made ahead and kept for the page's
//       load T (204 once made; without a path, load T keeps none);
//   /tile?path=P&ticket=T&level=L&column=C&row=R  a tile of that decode (files/shrink.h), its
//       size in X-Shown-Width, X-Shown-Height.
// A request stamped with a newer ticket (or run) drops the older ones still waiting.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

bool is_image_route(const char* path);
void serve_image_route(WebKitURISchemeRequest* request, const char* path);

}  // namespace shell
