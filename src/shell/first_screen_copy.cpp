#include "shell/first_screen_copy.h"

#include <algorithm>
#include <string_view>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "manifest/identity.h"

namespace shell {

namespace {
// Where the page's build leaves the copy's place in the start page, and what holds the copy there.
constexpr std::string_view kPlace = "<!--first-screen-->";
constexpr std::string_view kCarrierStart = "<script type=\"application/json\" id=\"first-screen-copy\">";
constexpr std::string_view kCarrierEnd = "</script>";

// The copy as a JSON string in which no "<" is left: the text of a script element ends only at
// "</script", and "<!--" changes how it is read; a JSON string reads "\u003c" as "<".
std::string carried_text(const std::string& copy) {
  const std::string json = nlohmann::json(copy).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string text;
  text.reserve(json.size());
  for (char c : json) {
    if (c == '<')
      text += "\\u003c";
    else
      text += c;
  }
  return text;
}
}  // namespace

std::string first_screen_copy_path() {
  return std::string(g_get_user_cache_dir()) + "/" + manifest::kIdentifier + "/first-screen.html";
}

std::optional<std::string> read_first_screen_copy(const std::string& path) {
  std::optional<std::string> copy = app_lib::read_small_file(path, kLongestFirstScreenCopy);
  // g_utf8_validate refuses a NUL byte among the bytes it is given.
  if (!copy || copy->empty() || !g_utf8_validate(copy->data(), gssize(copy->size()), nullptr)) return std::nullopt;
  return copy;
}

std::vector<uint8_t> with_first_screen_copy(std::vector<uint8_t> page, const std::string& copy) {
  const auto place = std::search(page.begin(), page.end(), kPlace.begin(), kPlace.end());
  if (place == page.end()) return page;
  std::string filled(kCarrierStart);
  filled.append(carried_text(copy)).append(kCarrierEnd);
  const auto at = page.erase(place, place + std::ptrdiff_t(kPlace.size()));
  page.insert(at, filled.begin(), filled.end());
  return page;
}

}  // namespace shell
