/*
 * Derives the page's placements from the cached layout and a window size: image_area takes the
 * sidebar off the window's left, and each result starts from that area. The zoom, the picture box
 * and the screen picture's size centre or fit the picture below toolbar_height. toolbar_box
 * instead wraps the measured toolbar items at the area's width, and decode_denominator picks a
 * decode scale for a shown size.
 */
#include "launcher/placement.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace launcher {

namespace {
struct Area {
  int x, width, height;  // the image area: the main area right of the sidebar, full height
};

// The sidebar is clamped to the window, so a 280-wide sidebar in a 200-wide window leaves an area
// 0 wide rather than -80.
Area image_area(const PageLayout& layout, Size window) {
  int sidebar = layout.sidebar_visible ? std::min(layout.sidebar_width, window.width) : 0;
  return {sidebar, window.width - sidebar, window.height};
}

int ceil_div(int value, int by) { return (value + by - 1) / by; }

// The web view lays out in 1/64 of a pixel: an item that fits to within that shares the row.
constexpr double kLayoutUnit = 1.0 / 64;

int digits_of(int number) { return int(std::to_string(number).size()); }

// The flex row's height when its items break onto rows of `width` (padding included), the
// counter `counter_width` wide.
double wrapped_height(const ToolbarGeometry& toolbar, double width, double counter_width) {
  const double room = width - toolbar.padding_x;
  double row_width = -1, row_height = 0, rows_height = 0;
  int rows = 0;
  for (size_t i = 0; i < toolbar.items.size(); ++i) {
    const double item_width = int(i) == toolbar.counter ? counter_width : toolbar.items[i].width;
    const double item_height = toolbar.items[i].height;
    // An item joins the open row while the row, a gap and the item fit the room, with 1/64 slack;
    // row_width -1 means no row is open yet. Room 200, gap 8, three items 80 wide: the row grows
    // to 80, then 168, then 256 overflows, so there are two rows.
    if (row_width >= 0 && row_width + toolbar.gap + item_width <= room + kLayoutUnit) {
      row_width += toolbar.gap + item_width;
      row_height = std::max(row_height, item_height);
      continue;
    }
    if (row_width >= 0) rows_height += row_height, ++rows;
    row_width = item_width;
    row_height = item_height;
  }
  if (row_width >= 0) rows_height += row_height, ++rows;
  // Two 32-high rows with gap 8 and padding_y 8 give 8 + 64 + 8 = 80, raised to min_height when
  // that is larger.
  return std::max(toolbar.min_height, toolbar.padding_y + rows_height + toolbar.gap * std::max(0, rows - 1));
}
}  // namespace

double page_zoom(const PageLayout& layout, Size window, Size picture) {
  Area area = image_area(layout, window);
  // Zoom 0 means the picture has no place, and picture_box turns it into an empty box.
  if (picture.width <= 0 || picture.height <= 0 || area.width <= 0 || area.height <= layout.toolbar_height) return 0;
  double fit =
      std::min(double(area.width) / picture.width, double(area.height - layout.toolbar_height) / picture.height);
  // Area 1000×800, toolbar 48, picture 4000×3000: fit = min(0.25, 752/3000) = 0.25. A 400×300
  // picture fits at 2.5 but is kept at 1 unless in fit mode.
  return layout.fit_mode ? fit : std::min(1.0, fit);
}

Box picture_box(const PageLayout& layout, Size window, Size picture, int ratio) {
  double zoom = page_zoom(layout, window, picture);
  if (zoom <= 0) return {};
  Area area = image_area(layout, window);
  double width = picture.width * zoom, height = picture.height * zoom;
  // Centred in the space below the toolbar, which lies over the top of the image area.
  double left = area.x + (area.width - width) / 2;
  double top = layout.toolbar_height + (area.height - layout.toolbar_height - height) / 2;
  auto device = [ratio](double at) { return int(std::lround(at * ratio)); };
  int x0 = device(left), y0 = device(top);
  // The sizes are differences of rounded edges, so the box covers exactly the device pixels
  // between its snapped edges.
  return {x0, y0, device(left + width) - x0, device(top + height) - y0};
}

Box thumbnail_bar_box(const PageLayout& layout, Size window) {
  Area area = image_area(layout, window);
  int height = std::min(layout.thumbnails_height, area.height);
  return {area.x, area.height - height, area.width, height};
}

std::optional<Box> toolbar_box(const PageLayout& layout, Size window, int images) {
  const ToolbarGeometry& toolbar = layout.toolbar;
  if (toolbar.items.empty() || images <= 0) return {};
  const Area area = image_area(layout, window);
  const double width = area.width;
  // The counter reads "<place> / <images>", the place taking one digit up to as many as the count.
  auto height_for = [&](int place_digits) {
    if (toolbar.counter < 0) return wrapped_height(toolbar, width, 0);
    const int digits = place_digits + digits_of(images);
    return wrapped_height(
        toolbar, width, toolbar.items[toolbar.counter].width + (digits - toolbar.counter_digits) * toolbar.digit_width);
  };
  const double height = height_for(1);
  // Each possible length of the place is tried, and any change in height makes the toolbar's
  // height unknown.
  for (int place_digits = 2; place_digits <= digits_of(images); ++place_digits) {
    if (height_for(place_digits) != height) return {};
  }
  return Box{area.x, 0, area.width, std::min(area.height, int(std::lround(height)))};
}

Size screen_picture_size(const PageLayout& layout, Size window, Size picture) {
  Area area = image_area(layout, window);
  const int ratio = layout.pixel_ratio;
  if (picture.width <= 0 || picture.height <= 0 || area.width <= 0 || area.height <= layout.toolbar_height) return {};
  // With ratio 2, area 1000×800, toolbar 48 and picture 4000×3000, the scale is min(1, 0.5,
  // 1504/3000) = 0.5, giving 2000×1500. The max with 1 keeps each side nonzero.
  double scale = std::min({1.0, double(area.width) * ratio / picture.width,
                           double(area.height - layout.toolbar_height) * ratio / picture.height});
  return {std::max(1, int(std::lround(picture.width * scale))), std::max(1, int(std::lround(picture.height * scale)))};
}

int decode_denominator(Size picture, Size shown) {
  // The coarsest denominator is tried first. A 4000×3000 picture shown at 900×675 fails at 8
  // (500×375) and passes at 4 (1000×750).
  for (int d : {8, 4, 2}) {
    if (ceil_div(picture.width, d) >= shown.width && ceil_div(picture.height, d) >= shown.height) return d;
  }
  return 1;
}

}  // namespace launcher
