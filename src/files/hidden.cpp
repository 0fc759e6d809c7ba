/*
 * Tests the desktop hidden flag. The path is resolved with realpath and split into its folder and
 * last name. The folder's ".hidden" file is read whole, up to 1 MiB, and each of its lines is
 * compared exactly with the name.
 */
#include "files/hidden.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "files/descriptor.h"

namespace app_lib {

namespace {

constexpr off_t kMaxListSize = 1 << 20;

// The whole ".hidden" file of `folder`, or nothing when it is missing, not a regular file (a FIFO
// there must not block the caller), too large or unreadable.
std::optional<std::string> read_hidden_list(const std::string& folder) {
  // The root gives "/.hidden" rather than "//.hidden".
  const std::string list_path = (folder == "/" ? "" : folder) + "/.hidden";
  UniqueFd fd(::open(list_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::nullopt;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxListSize) return std::nullopt;
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(buffer, static_cast<size_t>(n));
    if (static_cast<off_t>(text.size()) > kMaxListSize) return std::nullopt;  // grew while read
  }
}

// Whole-line exact match with no trimming: a line holding "a.jpg " or "a.jpg\r" does not hide
// "a.jpg".
bool lists_name(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    const size_t end = list.find('\n');
    if (list.substr(0, end) == name) return true;
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

bool is_hidden(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  const std::string resolved(real);
  std::free(real);
  const size_t slash = resolved.rfind('/');
  if (slash == std::string::npos || slash + 1 == resolved.size()) return false;  // "/" has no name
  // A slash at index 0 means a file in the root: "/x" is looked up in "/".
  const std::optional<std::string> list = read_hidden_list(slash == 0 ? "/" : resolved.substr(0, slash));
  return list && lists_name(*list, std::string_view(resolved).substr(slash + 1));
}

}  // namespace app_lib
