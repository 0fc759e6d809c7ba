#include "launcher/page_layout.h"

#include <glib.h>
#include <nlohmann/json.hpp>

#include "manifest/identity.h"

namespace launcher {

namespace {
// Sizes outside this range are no layout the page writes: the default stands.
constexpr int kLargestSize = 100000;
constexpr int kLargestPixelRatio = 8;

void take_size(const nlohmann::json& object, const char* key, int& value) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return;
  long long size = found->get<long long>();
  if (size >= 0 && size <= kLargestSize) value = int(size);
}

void take_flag(const nlohmann::json& object, const char* key, bool& value) {
  auto found = object.find(key);
  if (found != object.end() && found->is_boolean()) value = found->get<bool>();
}
}  // namespace

PageLayout parse_page_layout(const std::string& text) {
  PageLayout layout;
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
  int ratio = 0;
  take_size(object, "pixelRatio", ratio);
  if (ratio >= 1 && ratio <= kLargestPixelRatio) layout.pixel_ratio = ratio;
  return layout;
}

std::string page_layout_path() {
  return std::string(g_get_user_cache_dir()) + "/" + manifest::kIdentifier + "/layout.json";
}

PageLayout read_page_layout() {
  gchar* text = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(page_layout_path().c_str(), &text, &size, nullptr)) return {};
  PageLayout layout = parse_page_layout(std::string(text, size));
  g_free(text);
  return layout;
}

}  // namespace launcher
