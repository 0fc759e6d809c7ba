// The page's layout as the page writes it to the cache, so that the first picture drawn before the
// page exists lands where the page will put it.
#pragma once

#include <string>

namespace launcher {

struct PageLayout {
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
};

// The layout in `text` (a JSON object); a missing or unusable value keeps its default, so any
// text gives a layout.
PageLayout parse_page_layout(const std::string& text);

// <user cache folder>/com.varlo.viewer/layout.json
std::string page_layout_path();

// The layout file's layout, or the defaults when it cannot be read.
PageLayout read_page_layout();

// Whether the page will show its thumbnail bar for `launch_file`: shown in `layout` and the
// file's folder holds two images or more (by the names the page lists, ui/src/view/extensions.js).
bool shows_thumbnail_bar(const PageLayout& layout, const std::string& launch_file);

}  // namespace launcher
