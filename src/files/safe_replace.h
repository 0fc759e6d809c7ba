// Writing whole files safely: the bytes go to a temporary file in the destination's folder, are
// flushed to disk, and only then take the destination's name; the folder is flushed after that, so
// the new name survives a crash. A failure at any point leaves what was there before untouched and
// removes the temporary file. Where the file system allows it the temporary file has no name until
// it is complete, so a crash leaves nothing behind; otherwise it has a name the writers recognise;
// writing a file by its path (rotations do) first removes such leftovers from its folder.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

#include "files/failure.h"

namespace app_lib {

// A failure's code is CannotCreate when no file could be made at that place, CannotWrite when
// writing, flushing or publishing it failed; its text is the system's description.

// Puts the new contents into the open temporary file. An exception from it publishes nothing, removes
// the temporary file and goes on to the caller.
using ContentWriter = std::function<void(int fd)>;

// What tells one file from another, whatever its name: its device and inode.
struct FileIdentity {
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(int fd);

// Replaces the contents of the file at `path` (a symbolic link's target, when it is one), which the
// process must be allowed to write. The file keeps its mode, owner and extended attributes where the
// process may set them; a file that has vanished meanwhile is created with mode 0666 less the
// file-creation mask. With `expected`, the file replaced must be that file (one read through a
// descriptor held since): when another file or a link has taken its name, nothing changes and the
// answer is a CannotWrite failure.
Done replace_file_contents(const std::string& path, const ContentWriter& write,
                           std::optional<FileIdentity> expected = std::nullopt);

// The same for the entry `name` of the folder open as `folder_fd`; a link of that name is replaced
// itself, not followed. Leftovers are not looked for: the folder is not listed for each write (a
// folder of thousands of cached thumbnails).
Done replace_in_folder(int folder_fd, const std::string& name, const ContentWriter& write,
                       std::optional<FileIdentity> expected = std::nullopt);

// Creates a new file at `path` with the written contents (mode 0666 less the file-creation mask). An existing
// file, link or folder at `path` is never replaced: that is a CannotCreate failure. The file appears under
// its name only once complete.
Done create_new_file(const std::string& path, const ContentWriter& write);

// True for the names that the writers give their temporary files.
bool is_temporary_name(const std::string& name);

}  // namespace app_lib
