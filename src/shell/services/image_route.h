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

#include <webkit2/webkit2.h>

namespace shell {

bool is_image_route(const char* path);
void serve_image_route(WebKitURISchemeRequest* request, const char* path);

}  // namespace shell
