/*
 * Matches absolute paths against component patterns. The constructor splits the literal prefix and
 * the glob into Component entries. matches walks the path's names once and tracks, as booleans,
 * every count of pattern components that could be matched so far, so "**" can take any number of
 * names without backtracking.
 */
#include "shell/path_pattern.h"

namespace shell {

namespace {

// "*" and "?" within one component, with backtracking to the last "*".
bool wildcard_matches(std::string_view pattern, std::string_view name) {
  // star is the pattern index of the last "*", and resume is the name position it has taken up to.
  // For "a*c" against "abbc", the "*" first takes nothing, fails on "b", then takes one and two
  // letters until "c" meets "c".
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && pattern[p] == name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The "<=" takes the piece after the last "/", and the "end > start" test drops the empty pieces
  // that doubled slashes leave.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

PathPattern::PathPattern(std::string_view literal, std::string_view glob) {
  for (std::string_view part : path_components(literal)) components_.push_back({Kind::literal, std::string(part)});
  for (std::string_view part : path_components(glob)) {
    if (part == "**")
      components_.push_back({Kind::any_components, {}});
    else if (part.find_first_of("*?") == std::string_view::npos)
      components_.push_back({Kind::literal, std::string(part)});
    else
      components_.push_back({Kind::glob, std::string(part)});
  }
}

bool PathPattern::component_matches(const Component& pattern, std::string_view name) {
  if (pattern.kind == Kind::literal) return pattern.text == name;
  // A leading "." must be spelled out by the pattern.
  if (name.front() == '.' && pattern.text.front() != '.') return false;
  return wildcard_matches(pattern.text, name);
}

bool PathPattern::matches(std::string_view path) const {
  const std::vector<std::string_view> names = path_components(path);
  // reachable[i]: the pattern's first i components can match the names consumed so far.
  std::vector<bool> reachable(components_.size() + 1, false);
  auto close_over_any = [&](std::vector<bool>& states) {
    for (size_t i = 0; i < components_.size(); ++i)
      if (states[i] && components_[i].kind == Kind::any_components) states[i + 1] = true;
  };
  reachable[0] = true;
  close_over_any(reachable);
  for (std::string_view name : names) {
    std::vector<bool> next(components_.size() + 1, false);
    for (size_t i = 0; i < components_.size(); ++i) {
      if (!reachable[i]) continue;
      const Component& c = components_[i];
      if (c.kind == Kind::any_components) {
        if (name.front() != '.') next[i] = true;  // "**" takes this name and may take more
      } else if (component_matches(c, name)) {
        next[i + 1] = true;
      }
    }
    close_over_any(next);
    reachable = std::move(next);
  }
  // True only when the whole pattern is consumed exactly as the names run out.
  return reachable[components_.size()];
}

}  // namespace shell
