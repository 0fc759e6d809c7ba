// The form in which a path is judged by the file-system scopes and then acted on.
#pragma once

#include <optional>
#include <string>

#include <sys/types.h>

namespace shell {

// A symbolic link stands for its target; a path that exists becomes canonical; a path that does
// not exist yet keeps its missing components behind the canonical form of its deepest existing
// ancestor, so that no link on the way can lead elsewhere. Refused (nullopt): a path that is not
// absolute or holds a NUL, an existing path that cannot be made canonical, and a missing path
// with a ".." component, and a path whose resolution fails for another reason than a missing entry
// (a file named as a folder, as in "file/" or "file/.", no access, a loop of links).
std::optional<std::string> prepare_path(const std::string& path);

// open(2) of a prepared path that follows no symbolic link on the way, so what is opened is what
// was judged; the descriptor is close-on-exec. -1 with errno on failure (ELOOP: a link appeared).
int open_prepared(const std::string& path, int flags, mode_t mode = 0);

}  // namespace shell
