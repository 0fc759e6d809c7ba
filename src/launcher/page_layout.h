// The page's layout as the page writes it to the cache, so that the first picture drawn before the
// page exists lands where the page will put it.
#pragma once

#include <string>
#include <vector>

namespace launcher {

// The toolbar's wrapping flex row, measured by the page: its items in order (margin boxes, layout
// pixels), the gap between items and between rows, its padding (both sides together) and its least
// height. The image counter's width follows its digits ("3 / 12"): the folder of the next start
// may count differently.
struct ToolbarGeometry {
  struct Item {
    double width = 0, height = 0;
  };
  std::vector<Item> items;  // none: the toolbar's wrapping is unknown
  double gap = 0, padding_x = 0, padding_y = 0, min_height = 0;
  int counter = -1;  // the image counter's item, or -1
  int counter_digits = 0;
  double digit_width = 0;
};

struct PageLayout {
  // The inner space at the image area's top under the toolbar, whatever the toolbar's rows.
  int toolbar_height = 48;
  bool sidebar_visible = false;
  int sidebar_width = 280;
  bool thumbnails_visible = true;
  int thumbnails_height = 100;
  bool fit_mode = false;
  // The window's size when the page last wrote the file (0: unknown), which chooses the decode
  // scale before the window exists.
  int window_width = 0, window_height = 0;
  // Device pixels per layout pixel (the window's scale factor) when the page last wrote the file.
  int pixel_ratio = 1;
  ToolbarGeometry toolbar;
  // The information panel shows at start, over the picture's lower part.
  bool info_visible = false;
};

// The layout in `text` (a JSON object); a missing or unusable value keeps its default, so any
// text gives a layout.
PageLayout parse_page_layout(const std::string& text);

// <user cache folder>/com.varlo.viewer/layout.json
std::string page_layout_path();

// The layout in the file at `path`, or the defaults when it cannot be read or is no small regular
// file (app_lib::read_small_file).
PageLayout read_page_layout(const std::string& path = page_layout_path());

// The number of images in `launch_file`'s folder, by the names the page lists
// (ui/src/view/extensions.js); 0 when the folder cannot be read.
int folder_image_count(const std::string& launch_file);

// Whether the page will show its thumbnail bar for a folder of `images`: shown in `layout` and
// two images or more.
bool shows_thumbnail_bar(const PageLayout& layout, int images);

}  // namespace launcher
