// The hidden flag of the desktop's file managers: a folder's ".hidden" file lists, one a line, the
// names in that folder that are not to be shown.
#pragma once

#include <string>

namespace app_lib {

// True when the folder holding `path` lists its name in its ".hidden" file. The path is resolved as
// stat(2) follows it, so a symbolic link is judged by its target's name and folder. Every failure
// (no such file, unreadable list, a list over 1 MiB, "" or a path holding NUL) counts as not hidden.
// The test of the `is_hidden` and `get_hidden_paths` commands.
bool is_hidden(const std::string& path);

}  // namespace app_lib
