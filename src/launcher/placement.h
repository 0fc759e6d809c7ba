// Where and how large the page shows a picture when it first appears (fit mode or natural size,
// shrunk to the image area below the toolbar), and the decode scale that serves that size.
#pragma once

#include <optional>

#include "launcher/page_layout.h"

namespace launcher {

struct Size {
  int width = 0, height = 0;
};

// In window pixels unless said otherwise.
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

// The scale the page gives a picture of natural size `picture` in a window of size `window`.
double page_zoom(const PageLayout& layout, Size window, Size picture);

// The picture's place in the window in device pixels (`ratio` a window pixel), edges snapped to
// whole device pixels as the web view paints them; an empty box when the window has no image area.
Box picture_box(const PageLayout& layout, Size window, Size picture, int ratio);

// Where the page's thumbnail bar lies over the image area: along its bottom, the layout's bar height.
Box thumbnail_bar_box(const PageLayout& layout, Size window);

// Where the page's toolbar lies over the image area's top, its height as its items wrap onto more
// rows in a narrow area, for a window of size `window` and a launch folder of `images` images;
// none when it cannot be known: no toolbar geometry in the layout, or the image counter's possible
// widths (the launch image's place in the folder is the page's to find) give different heights.
std::optional<Box> toolbar_box(const PageLayout& layout, Size window, int images);

// The size of the screen picture the page asks for: the picture fitted in the image area below the
// toolbar, in device pixels (`layout`'s pixel ratio), never enlarged, sides rounded to the nearest
// pixel as the route rounds them; an empty size when the window has no image area.
Size screen_picture_size(const PageLayout& layout, Size window, Size picture);

// The largest denominator d of 1/8, 1/4, 1/2, 1 whose decode (each side divided by d, rounded up)
// still has at least `shown` pixels each way.
int decode_denominator(Size picture, Size shown);

}  // namespace launcher
