// Writing whole files safely: the bytes go to a temporary file in the destination's folder, are
// flushed to disk, and only then take the destination's name. A failure at any point leaves what
// was there before untouched and removes the temporary file.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace app_lib {

// Puts the new contents into the open temporary file. An exception from it publishes nothing, removes
// the temporary file and goes on to the caller.
using ContentWriter = std::function<void(int fd)>;

struct WriteFailure {
  enum class Stage { Create, Write };
  Stage stage;       // Create: no file could be made at that place; Write: flushing or publishing failed
  std::string text;  // the system's description
};

// Replaces the contents of the file at `path` (a symbolic link's target, when it is one), which the
// process must be allowed to write. The file keeps its mode, owner and extended attributes where the
// process may set them; a file that has vanished meanwhile is created with mode 0666 less the
// file-creation mask.
std::optional<WriteFailure> replace_file_contents(const std::string& path, const ContentWriter& write);

// Creates a new file at `path` with the written contents (mode 0666 less the file-creation mask). An existing
// file, link or folder at `path` is never replaced: that is a Create failure. The file appears under
// its name only once complete.
std::optional<WriteFailure> create_new_file(const std::string& path, const ContentWriter& write);

}  // namespace app_lib
