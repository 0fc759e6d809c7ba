#include "launcher/placement.h"

#include <algorithm>
#include <cmath>

namespace launcher {

namespace {
struct Area {
  int x, width, height;  // the image area: the main area right of the sidebar, full height
};

Area image_area(const PageLayout& layout, Size window) {
  int sidebar = layout.sidebar_visible ? std::min(layout.sidebar_width, window.width) : 0;
  return {sidebar, window.width - sidebar, window.height};
}

int ceil_div(int value, int by) { return (value + by - 1) / by; }
}  // namespace

double page_zoom(const PageLayout& layout, Size window, Size picture) {
  Area area = image_area(layout, window);
  if (picture.width <= 0 || picture.height <= 0 || area.width <= 0 || area.height <= layout.toolbar_height) return 0;
  double fit =
      std::min(double(area.width) / picture.width, double(area.height - layout.toolbar_height) / picture.height);
  return layout.fit_mode ? fit : std::min(1.0, fit);
}

Box picture_box(const PageLayout& layout, Size window, Size picture) {
  double zoom = page_zoom(layout, window, picture);
  if (zoom <= 0) return {};
  Area area = image_area(layout, window);
  double width = picture.width * zoom, height = picture.height * zoom;
  // Centred in the space below the toolbar, which lies over the top of the image area.
  double left = area.x + (area.width - width) / 2;
  double top = layout.toolbar_height + (area.height - layout.toolbar_height - height) / 2;
  int x0 = int(std::lround(left)), y0 = int(std::lround(top));
  return {x0, y0, int(std::lround(left + width)) - x0, int(std::lround(top + height)) - y0};
}

Box thumbnail_bar_box(const PageLayout& layout, Size window) {
  Area area = image_area(layout, window);
  int height = std::min(layout.thumbnails_height, area.height);
  return {area.x, area.height - height, area.width, height};
}

Size screen_picture_size(const PageLayout& layout, Size window, Size picture) {
  Area area = image_area(layout, window);
  const int ratio = layout.pixel_ratio;
  if (picture.width <= 0 || picture.height <= 0 || area.width <= 0 || area.height <= layout.toolbar_height) return {};
  double scale = std::min({1.0, double(area.width) * ratio / picture.width,
                           double(area.height - layout.toolbar_height) * ratio / picture.height});
  return {std::max(1, int(std::lround(picture.width * scale))), std::max(1, int(std::lround(picture.height * scale)))};
}

int decode_denominator(Size picture, Size shown) {
  for (int d : {8, 4, 2}) {
    if (ceil_div(picture.width, d) >= shown.width && ceil_div(picture.height, d) >= shown.height) return d;
  }
  return 1;
}

}  // namespace launcher
