// The form in which a path is judged by the file-system scopes and then acted on.
#pragma once

#include <optional>
#include <string>

namespace shell {

// A symbolic link stands for its target; a path that exists becomes canonical; a path that does
// not exist yet keeps its missing components behind the canonical form of its deepest existing
// ancestor, so that no link on the way can lead elsewhere. Refused (nullopt): a path that is not
// absolute or holds a NUL, an existing path that cannot be made canonical, and a missing path
// with a ".." component.
std::optional<std::string> prepare_path(const std::string& path);

}  // namespace shell
