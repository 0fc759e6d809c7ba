/*
 * Reads which release the install root's "current" link names and, when that release's version is
 * newer than the running one and its program is executable, gives that program's path.
 */
#include "shell/services/installed_release.h"

#include <unistd.h>

#include <string_view>
#include <vector>

#include <glib.h>

#include "manifest/config.h"

namespace shell {

// The target as stored in the link, not resolved; none when the path is not a link or cannot be
// read.
std::optional<std::string> link_target(const std::string& link) {
  std::vector<char> buffer(4096);
  ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size() - 1);
  if (n < 0) return std::nullopt;
  return std::string(buffer.data(), static_cast<size_t>(n));
}

std::optional<std::string> newer_installed_program(const std::string& install_root, const std::string& running) {
  auto target = link_target(install_root + "/current");
  constexpr std::string_view kPrefix = "releases/";
  constexpr size_t kUniqueSuffix = 7;  // "-" and six characters
  // The target must read "releases/<version>-" plus six characters, e.g. "releases/1.4.0-a1b2c3"
  // yields version "1.4.0".
  if (!target || !target->starts_with(kPrefix) || target->size() <= kPrefix.size() + kUniqueSuffix) return std::nullopt;
  std::string name = target->substr(kPrefix.size());
  auto installed = manifest::parse_semantic_version(name.substr(0, name.size() - kUniqueSuffix));
  auto current = manifest::parse_semantic_version(running);
  // Equal or older versions, or either version failing to parse, give none.
  if (!installed || !current || manifest::compare_versions(*installed, *current) <= 0) return std::nullopt;
  std::string program = install_root + "/" + *target + "/" + kProgramInRelease;
  if (::access(program.c_str(), X_OK) != 0) return std::nullopt;
  return program;
}

std::string default_install_root() { return std::string(g_get_user_data_dir()) + "/varlo-viewer"; }

}  // namespace shell
