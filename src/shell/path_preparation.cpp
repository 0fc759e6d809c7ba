#include "shell/path_preparation.h"

#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "shell/path_pattern.h"

namespace shell {

namespace {

// Symbolic links followed at most, as the kernel does.
constexpr int kMaxLinkHops = 40;

bool exists_as_entry(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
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
    if (!exists_as_entry(ancestor)) continue;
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
    struct stat st;
    if (lstat(current.c_str(), &st) != 0) return prepare_missing(current);
    struct stat target;
    if (S_ISLNK(st.st_mode) && stat(current.c_str(), &target) != 0) {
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

}  // namespace shell
