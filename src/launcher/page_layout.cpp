/*
 * Reads the layout the page left in the user's cache folder as JSON and turns it into a
 * PageLayout, keeping each field's default whenever its value is missing, of the wrong JSON type
 * or out of range. Sizes are whole numbers from 0 to 100000, measures may keep fractions, and the
 * toolbar geometry is taken whole or not at all. It also counts the image files beside the launch
 * file, which decides whether the thumbnail bar is drawn.
 */
#include "launcher/page_layout.h"

#include <cstring>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "files/descriptor.h"
#include "image_extensions.h"
#include "manifest/identity.h"

namespace launcher {

namespace {
// A name that the page's folder listing keeps.
bool is_image_name(const char* name) {
  const char* dot = std::strrchr(name, '.');
  // Lowercased so that "PHOTO.JPG" matches; a name without a dot is compared whole, so a file
  // named "png" counts too.
  gchar* extension = g_ascii_strdown(dot ? dot + 1 : name, -1);
  bool image = false;
  for (const char* known : app_lib::kImageExtensions) image = image || std::strcmp(extension, known) == 0;
  g_free(extension);
  return image;
}

// Sizes outside this range are no layout the page writes: the default stands.
constexpr int kLargestSize = 100000;
constexpr int kLargestPixelRatio = 8;
constexpr int kLargestItems = 100;

void take_size(const nlohmann::json& object, const char* key, int& value) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return;
  // Read as long long so that a number too large for int fails the range check instead of
  // wrapping.
  long long size = found->get<long long>();
  if (size >= 0 && size <= kLargestSize) value = int(size);
}

// A measure in layout pixels, fractions kept (text widths); -1 when it is none.
double measure_of(const nlohmann::json& value) {
  if (!value.is_number()) return -1;
  double measure = value.get<double>();
  return measure >= 0 && measure <= kLargestSize ? measure : -1;
}

void take_measure(const nlohmann::json& object, const char* key, double& value) {
  auto found = object.find(key);
  if (found == object.end()) return;
  if (double measure = measure_of(*found); measure >= 0) value = measure;
}

// The toolbar's geometry, or none at all when any part of it is unusable.
ToolbarGeometry toolbar_geometry(const nlohmann::json& object) {
  ToolbarGeometry toolbar;
  auto items = object.find("items");
  // More than 100 items, or items that are not an array, drop the whole toolbar.
  if (items == object.end() || !items->is_array() || items->size() > size_t(kLargestItems)) return {};
  for (const nlohmann::json& item : *items) {
    // One malformed item drops the whole toolbar, since the items' positions depend on every width
    // before them.
    if (!item.is_array() || item.size() != 2) return {};
    ToolbarGeometry::Item measured{measure_of(item[0]), measure_of(item[1])};
    if (measured.width < 0 || measured.height < 0) return {};
    toolbar.items.push_back(measured);
  }
  take_measure(object, "gap", toolbar.gap);
  take_measure(object, "paddingX", toolbar.padding_x);
  take_measure(object, "paddingY", toolbar.padding_y);
  take_measure(object, "minHeight", toolbar.min_height);
  int counter = -1, digits = 0;
  double digit_width = 0;
  take_size(object, "counter", counter);
  take_size(object, "counterDigits", digits);
  take_measure(object, "digitWidth", digit_width);
  // The counter must name an existing item and have at least one digit: counter 5 with three items
  // leaves all three counter fields at their defaults.
  if (counter >= 0 && size_t(counter) < toolbar.items.size() && digits > 0) {
    toolbar.counter = counter;
    toolbar.counter_digits = digits;
    toolbar.digit_width = digit_width;
  }
  return toolbar;
}

void take_flag(const nlohmann::json& object, const char* key, bool& value) {
  auto found = object.find(key);
  if (found != object.end() && found->is_boolean()) value = found->get<bool>();
}
}  // namespace

PageLayout parse_page_layout(const std::string& text) {
  PageLayout layout;
  // With exceptions off, invalid text parses to a discarded value, which is not an object, so the
  // defaults are returned.
  nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
  if (!object.is_object()) return layout;
  take_size(object, "toolbarHeight", layout.toolbar_height);
  take_flag(object, "sidebarVisible", layout.sidebar_visible);
  take_size(object, "sidebarWidth", layout.sidebar_width);
  take_flag(object, "thumbnailsVisible", layout.thumbnails_visible);
  take_size(object, "thumbnailsHeight", layout.thumbnails_height);
  take_flag(object, "fitMode", layout.fit_mode);
  take_size(object, "windowWidth", layout.window_width);
  take_size(object, "windowHeight", layout.window_height);
  // Starts at 0 so that a missing or out-of-range ratio (0, or 9 and above) keeps the layout's
  // default.
  int ratio = 0;
  take_size(object, "pixelRatio", ratio);
  if (ratio >= 1 && ratio <= kLargestPixelRatio) layout.pixel_ratio = ratio;
  auto toolbar = object.find("toolbar");
  if (toolbar != object.end() && toolbar->is_object()) layout.toolbar = toolbar_geometry(*toolbar);
  take_flag(object, "infoVisible", layout.info_visible);
  return layout;
}

std::string page_layout_path() {
  return std::string(g_get_user_cache_dir()) + "/" + manifest::kIdentifier + "/layout.json";
}

PageLayout read_page_layout(const std::string& path) {
  const std::optional<std::string> text = app_lib::read_small_file(path);
  // A missing or unreadable file gives the default layout.
  return text ? parse_page_layout(*text) : PageLayout{};
}

int folder_image_count(const std::string& launch_file) {
  gchar* folder = g_path_get_dirname(launch_file.c_str());
  GDir* dir = g_dir_open(folder, 0, nullptr);
  g_free(folder);
  // An unreadable folder counts no images, so no thumbnail bar is expected.
  if (!dir) return 0;
  int images = 0;
  while (const char* name = g_dir_read_name(dir)) images += is_image_name(name);
  g_dir_close(dir);
  return images;
}

// A lone image shows no thumbnail bar even when thumbnails are on: two or more are needed.
bool shows_thumbnail_bar(const PageLayout& layout, int images) { return layout.thumbnails_visible && images >= 2; }

}  // namespace launcher
