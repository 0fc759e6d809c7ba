// The releases that the self-update installs under the user's data folder, as the launch sees them:
//   <root>/releases/<version>-<unique>/   one folder per installed release
//   <root>/current -> releases/<...>       the release in use, switched by one rename
// Needs GLib only, so that the executable can look before it loads anything else.
#pragma once

#include <optional>
#include <string>

namespace shell {

// Where a release folder (and an install prefix) holds the executable and the program's libraries.
inline constexpr const char* kProgramInRelease = "bin/varlo-viewer";
inline constexpr const char* kCoreLibraryInRelease = "lib/varlo-viewer/libvarlo-viewer-core.so";
inline constexpr const char* kLibrariesInRelease[] = {kCoreLibraryInRelease,
                                                      "lib/varlo-viewer/libvarlo-viewer-pictures.so"};

// g_get_user_data_dir()/varlo-viewer
std::string default_install_root();

// What the symbolic link `link` points at, as written; nullopt when it is no link.
std::optional<std::string> link_target(const std::string& link);

// The program of the current installed release when its version is newer than `running`, so that
// a launch of an older copy (the desktop entry's) hands over to what the self-update installed.
std::optional<std::string> newer_installed_program(const std::string& install_root, const std::string& running);

}  // namespace shell
