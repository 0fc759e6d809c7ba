#include "shell/path_preparation.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "shell/path_pattern.h"

namespace shell {

namespace {

// Symbolic links followed at most, as the kernel does.
constexpr int kMaxLinkHops = 40;

enum class Entry { Present, Missing, Unresolvable };

// Only "does not exist" makes a path missing; any other failure (a file used as a folder, no
// access, a loop of links) leaves it unresolved, and so refused.
Entry entry_at(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) return Entry::Present;
  return errno == ENOENT ? Entry::Missing : Entry::Unresolvable;
}

std::optional<std::string> canonical(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> real(realpath(path.c_str(), nullptr), free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

std::optional<std::string> link_target(const std::string& link) {
  std::string target(PATH_MAX, '\0');
  const ssize_t n = readlink(link.c_str(), target.data(), target.size());
  if (n < 0 || static_cast<size_t>(n) >= target.size()) return std::nullopt;
  target.resize(static_cast<size_t>(n));
  if (target.empty()) return std::nullopt;
  if (target.front() == '/') return target;
  return link.substr(0, link.rfind('/') + 1) + target;
}

std::string join(const std::string& folder, const std::vector<std::string_view>& names) {
  std::string path = folder == "/" ? "" : folder;
  for (std::string_view name : names) path += "/" + std::string(name);
  return path.empty() ? "/" : path;
}

std::optional<std::string> prepare_missing(const std::string& path) {
  std::vector<std::string_view> names;
  for (std::string_view name : path_components(path)) {
    if (name == "..") return std::nullopt;
    if (name != ".") names.push_back(name);
  }
  for (size_t kept = names.size(); kept-- > 0;) {
    const std::string ancestor = join("/", {names.begin(), names.begin() + static_cast<long>(kept)});
    const Entry entry = entry_at(ancestor);
    if (entry == Entry::Unresolvable) return std::nullopt;
    if (entry == Entry::Missing) continue;
    std::optional<std::string> base = canonical(ancestor);
    if (!base) return std::nullopt;  // a dangling link on the way, or no access
    return join(*base, {names.begin() + static_cast<long>(kept), names.end()});
  }
  return join("/", names);
}

}  // namespace

std::optional<std::string> prepare_path(const std::string& path) {
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    // With a trailing "/" or "/." the system resolves a link to a file and then fails (ENOTDIR):
    // such a name is refused, never judged by the link's own name.
    struct stat st;
    if (lstat(current.c_str(), &st) != 0) {
      if (errno != ENOENT) return std::nullopt;
      return prepare_missing(current);
    }
    struct stat target;
    if (S_ISLNK(st.st_mode) && stat(current.c_str(), &target) != 0) {
      if (errno != ENOENT) return std::nullopt;
      // A dangling link: judged by where it points.
      std::optional<std::string> next = link_target(current);
      if (!next) return std::nullopt;
      current = *next;
      continue;
    }
    return canonical(current);
  }
  return std::nullopt;
}

int open_prepared(const std::string& path, int flags, mode_t mode) {
  // The prepared path holds no link: one that appears on the way after the check is refused
  // (ELOOP), so the file opened is the file judged.
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode : 0;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  // Kernels before 5.6 (or a filter that forbids the call): the last component at least is not
  // followed.
  return open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
}

}  // namespace shell
