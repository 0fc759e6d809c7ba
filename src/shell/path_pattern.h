// Path patterns of the file-system scopes: "**" spans whole components, "*" and "?" stay within
// one, letters compare exactly (the file system tells case apart, so a case-blind match would let a
// write reach another folder than the cache), and no wildcard matches a component that
// begins with "." (such a component matches only where the pattern spells it out).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shell {

class PathPattern {
 public:
  // `literal` is matched as written, whatever characters it holds; `glob` follows it as further
  // components. Either may be empty.
  PathPattern(std::string_view literal, std::string_view glob);

  // `path`: absolute and normalised (no empty, "." or ".." components).
  bool matches(std::string_view path) const;

 private:
  enum class Kind { literal, glob, any_components };
  struct Component {
    Kind kind;
    std::string text;
  };
  std::vector<Component> components_;

  static bool component_matches(const Component& pattern, std::string_view name);
};

// The non-empty components of a "/"-separated path.
std::vector<std::string_view> path_components(std::string_view path);

}  // namespace shell
