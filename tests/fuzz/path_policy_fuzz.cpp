// The access policy's path check over a tree of links, with paths built from the input (each byte
// picks a name, a last odd byte adds a trailing "/"). Oracle: a path the check allows lands, as the
// kernel resolves it, inside its scope (reading: any path without a hidden component, or one below
// the cache folder; writing: below the cache folder); the file opened for it is the file the path
// names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <glib.h>

#include "manifest/access_policy.h"
#include "shell/access.h"
#include "shell/path_pattern.h"
#include "shell/path_preparation.h"

namespace {

std::string root;

constexpr std::array<std::string_view, 22> kNames = {
    "home",    "pics",     "a.jpg", "sub",     ".ssh",     "id_rsa", ".cache", "app", "c.jpg", "to-key",  "to-ssh",
    "to-pics", "dangling", "loop",  "abs-key", "to-cache", "up",     "..",     ".",   "",      "new.jpg", "to-file"};

void make_tree() {
  g_autofree char* made = g_dir_make_tmp("varlo-fuzz-tree-XXXXXX", nullptr);
  g_autofree char* real = realpath(made, nullptr);
  root = real;
  for (const char* folder : {"/home/pics/sub", "/home/.ssh", "/home/.cache/app"})
    g_mkdir_with_parents((root + folder).c_str(), 0700);
  for (const char* file : {"/home/pics/a.jpg", "/home/.ssh/id_rsa", "/home/.cache/app/c.jpg"})
    g_file_set_contents((root + file).c_str(), "x", 1, nullptr);
  const std::array<std::array<std::string, 2>, 10> links = {{
      {"/home/pics/to-key", "../.ssh/id_rsa"},
      {"/home/pics/to-ssh", "../.ssh"},
      {"/home/pics/to-pics", "."},
      {"/home/pics/dangling", "../.ssh/new"},
      {"/home/pics/loop", "loop"},
      {"/home/pics/abs-key", root + "/home/.ssh/id_rsa"},
      {"/home/pics/to-cache", "../.cache/app"},
      {"/home/pics/up", ".."},
      {"/home/pics/to-file", "a.jpg"},
      {"/home/.cache/app/to-key", "../../.ssh/id_rsa"},
  }};
  for (const auto& [link, target] : links) (void)symlink(target.c_str(), (root + link).c_str());
}

// No component below `below` (or below "/") begins with "."; for the cache scope the path also
// lies below the cache folder, whose own name begins with ".".
bool inside(const std::string& path, const std::string& below) {
  if (!below.empty() && path != below && path.rfind(below + "/", 0) != 0) return false;
  for (std::string_view name : shell::path_components(std::string_view(path).substr(below.size())))
    if (name.front() == '.') return false;
  return true;
}

void check(const shell::AccessChecker& checker, const char* key, const std::string& path, bool anywhere,
           const std::string& cache) {
  const shell::PathDecision decision = checker.decide_path(path, checker.matching_grants(key, "main", "main", true));
  if (!decision.path) return;
  const std::string& judged = *decision.path;
  if (!inside(judged, cache) && !(anywhere && inside(judged, ""))) __builtin_trap();
  struct stat named {};
  if (stat(path.c_str(), &named) != 0) {
    // Only a missing entry may be allowed (to be created, judged by its folder); any other failure
    // (a link to a file named with a trailing "/") means the check judged something else.
    if (errno != ENOENT) __builtin_trap();
    return;
  }
  g_autofree char* resolved = realpath(path.c_str(), nullptr);
  if (!resolved || judged != resolved) __builtin_trap();
  const int fd = shell::open_prepared(judged, O_PATH);
  struct stat opened {};
  if (fd < 0 || fstat(fd, &opened) != 0 || opened.st_ino != named.st_ino || opened.st_dev != named.st_dev)
    __builtin_trap();
  close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  make_tree();
  std::atexit([] { std::filesystem::remove_all(root); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const shell::AccessChecker checker(manifest::build_access_policy(), root + "/home/.cache");
  std::string path = root;
  for (size_t i = 0; i < size && i < 16; ++i) path += "/" + std::string(kNames[data[i] % kNames.size()]);
  if (size > 0 && (data[size - 1] & 0x80)) path += "/";
  check(checker, "plugin:fs|read_file", path, true, root + "/home/.cache");
  check(checker, "plugin:fs|write_file", path, false, root + "/home/.cache");
  return 0;
}
