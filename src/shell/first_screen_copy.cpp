#include "shell/first_screen_copy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <string_view>

#include <glib.h>

#include "files/descriptor.h"
#include "manifest/identity.h"

namespace shell {

namespace {
// Where the page's build leaves the copy's place in the start page, and what holds the copy there.
constexpr std::string_view kPlace = "<!--first-screen-->";
constexpr std::string_view kTemplateStart = "<template id=\"first-screen-copy\">";
constexpr std::string_view kTemplateEnd = "</template>";

bool could_end_template(const std::string& text) {
  gchar* lower = g_ascii_strdown(text.data(), gssize(text.size()));
  const bool found = std::string_view(lower, text.size()).find("</template") != std::string_view::npos;
  g_free(lower);
  return found;
}
}  // namespace

std::string first_screen_copy_path() {
  return std::string(g_get_user_cache_dir()) + "/" + manifest::kIdentifier + "/first-screen.html";
}

std::optional<std::string> read_first_screen_copy(const std::string& path) {
  const app_lib::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat file {};
  if (!fd || fstat(fd.get(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_size <= 0 ||
      size_t(file.st_size) > kLongestFirstScreenCopy)
    return std::nullopt;
  std::string copy(size_t(file.st_size), '\0');
  // Shorter than its size said: written meanwhile, no copy.
  if (app_lib::read_all(fd.get(), copy.data(), copy.size()) != ssize_t(copy.size()) ||
      copy.find('\0') != std::string::npos || !g_utf8_validate(copy.data(), gssize(copy.size()), nullptr) ||
      could_end_template(copy))
    return std::nullopt;
  return copy;
}

std::vector<uint8_t> with_first_screen_copy(std::vector<uint8_t> page, const std::string& copy) {
  const auto place = std::search(page.begin(), page.end(), kPlace.begin(), kPlace.end());
  if (place == page.end()) return page;
  std::string filled;
  filled.reserve(kTemplateStart.size() + copy.size() + kTemplateEnd.size());
  filled.append(kTemplateStart).append(copy).append(kTemplateEnd);
  const auto at = page.erase(place, place + std::ptrdiff_t(kPlace.size()));
  page.insert(at, filled.begin(), filled.end());
  return page;
}

}  // namespace shell
