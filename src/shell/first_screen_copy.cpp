#include "shell/first_screen_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include <glib.h>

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
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat file {};
  std::string copy;
  bool whole = fstat(fd, &file) == 0 && S_ISREG(file.st_mode) && file.st_size > 0 &&
               size_t(file.st_size) <= kLongestFirstScreenCopy;
  if (whole) copy.resize(size_t(file.st_size));
  for (size_t got = 0; whole && got < copy.size();) {
    const ssize_t read_now = read(fd, copy.data() + got, copy.size() - got);
    if (read_now < 0 && errno == EINTR) continue;
    whole = read_now > 0;
    if (whole) got += size_t(read_now);
  }
  close(fd);
  if (!whole || copy.find('\0') != std::string::npos || !g_utf8_validate(copy.data(), gssize(copy.size()), nullptr) ||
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
