// The copy of the first screen carried into the start page, whatever the copy holds: the page
// around it is left as it was, the carried text holds no "<" (which alone could end its script
// element or begin a comment in it), and it reads back as the copy.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/first_screen_copy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string copy(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kBefore = "<body><div id=\"app\"></div>", kAfter = "<script>start()</script></body>";
  const std::string page = std::string(kBefore) + "<!--first-screen-->" + std::string(kAfter);
  const std::vector<uint8_t> filled = shell::with_first_screen_copy({page.begin(), page.end()}, copy);
  const std::string text(filled.begin(), filled.end());
  const std::string start = std::string(kBefore) + "<script type=\"application/json\" id=\"first-screen-copy\">";
  const std::string end = "</script>" + std::string(kAfter);
  if (!text.starts_with(start) || !text.ends_with(end) || text.size() < start.size() + end.size()) __builtin_trap();
  const std::string carried = text.substr(start.size(), text.size() - start.size() - end.size());
  if (carried.find('<') != std::string::npos) __builtin_trap();
  const nlohmann::json read = nlohmann::json::parse(carried, nullptr, false);
  if (!read.is_string()) __builtin_trap();
  // What the reader takes (UTF-8) comes back exactly.
  if (g_utf8_validate(copy.data(), gssize(copy.size()), nullptr) && read.get<std::string>() != copy) __builtin_trap();
  return 0;
}
