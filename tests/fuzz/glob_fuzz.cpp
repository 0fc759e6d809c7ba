// Path patterns on any pattern and path (the text before the first line feed is the pattern).
// Oracle: "**" matches exactly the paths none of whose components begins with ".".
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/path_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\n');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view raw_path = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  // matches() takes absolute, normalised paths.
  std::string path;
  bool hidden = false;
  for (std::string_view name : shell::path_components(raw_path)) {
    if (name == "." || name == "..") continue;
    hidden = hidden || name.front() == '.';
    path += "/" + std::string(name);
  }
  if (path.empty()) path = "/";

  (void)shell::PathPattern("", pattern).matches(path);
  (void)shell::PathPattern(pattern, "*").matches(path);
  (void)shell::PathPattern("/base", pattern).matches(path);
  if (shell::PathPattern("", "**").matches(path) == hidden) __builtin_trap();
  return 0;
}
