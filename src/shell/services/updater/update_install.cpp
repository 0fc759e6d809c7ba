/*
 * Installs a downloaded, signed release package under the install root. install_package verifies
 * the signature, unpacks the package with tar into a temporary staging folder under releases/,
 * checks that it holds one release folder with the program and libraries, and moves that folder to
 * <version>-<unique>. It then flushes the folder to disk and points current at it with a symlink
 * swapped in by rename. TreeGuard removes the staging and release folders on any early return.
 * Only after the switch is the release kept and the previous one removed.
 */
#include "shell/services/updater/update_install.h"

#include "files/descriptor.h"
#include "manifest/config.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

namespace shell {

namespace {

// remove deletes files, links and empty folders, and FTW_DEPTH visits children before their
// folder, so each folder is already empty when its turn comes.
int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// Best effort: removes a folder and everything below it, without following links.
void remove_tree(const std::string& path) { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }

// Removes its folder when the install does not get through.
struct TreeGuard {
  std::string path;
  ~TreeGuard() {
    // An empty path disarms the guard.
    if (!path.empty()) remove_tree(path);
  }
};

// Must be called right after the failing call, before errno can change.
std::string system_text(const std::string& what) { return what + ": " + std::strerror(errno); }

app_lib::Done unpack(const std::string& package, const std::string& folder) {
  std::vector<const char*> argv = {"tar",         "--extract",    "--file",          package.c_str(),
                                   "--directory", folder.c_str(), "--no-same-owner", nullptr};
  g_autofree gchar* errors = nullptr;
  g_autoptr(GError) spawn_error = nullptr;
  gint status = 0;
  // Output is discarded and stderr is captured into errors for the failure text.
  if (!g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr,
                    GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr, nullptr, &errors,
                    &status, &spawn_error)) {
    return app_lib::failure(std::string("cannot run tar: ") + spawn_error->message);
  }
  // A non-zero exit or a death by signal fails, with tar's stderr as the reason.
  if (!g_spawn_check_wait_status(status, nullptr)) {
    return app_lib::failure("the package cannot be unpacked: " + std::string(errors ? g_strstrip(errors) : ""));
  }
  return std::nullopt;
}

// The one folder the package unpacked to, holding the program.
app_lib::Result<std::string> release_folder_in(const std::string& staging) {
  g_autoptr(GDir) dir = g_dir_open(staging.c_str(), 0, nullptr);
  const char* first = dir ? g_dir_read_name(dir) : nullptr;
  std::string name = first ? first : "";
  // g_dir_read_name skips "." and "..", so a second entry of any kind, hidden ones included,
  // fails.
  if (name.empty() || g_dir_read_name(dir) != nullptr) {
    return app_lib::failure("the package does not hold exactly one release folder");
  }
  std::string folder = staging + "/" + name;
  struct stat info {};
  // lstat refuses a symbolic link in place of the folder instead of following it.
  if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return app_lib::failure("the package does not hold a release folder");
  }
  std::string program = folder + "/" + kProgramInRelease;
  // The program must be a regular file with the owner's execute bit set.
  if (lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & S_IXUSR)) {
    return app_lib::failure(std::string("the release folder holds no program ") + kProgramInRelease);
  }
  for (const char* library : kLibrariesInRelease) {
    std::string path = folder + "/" + library;
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      return app_lib::failure(std::string("the release folder holds no ") + library);
    }
  }
  return folder;
}

// Written data reaches the disk before the switch, so a crash cannot leave `current` pointing at
// a half-written release.
bool flush_to_disk(const std::string& folder) {
  const app_lib::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // syncfs flushes the whole filesystem that holds the folder.
  return fd && syncfs(fd.get()) == 0;
}

}  // namespace

app_lib::Result<std::string> install_package(const InstallRequest& request) {
  if (app_lib::Done checked = minisign::verify_file(request.key, request.signature, request.package_path))
    return *checked;

  const std::string releases = request.install_root + "/releases";
  if (g_mkdir_with_parents(releases.c_str(), 0755) != 0) {
    return app_lib::failure(system_text("cannot create " + releases));
  }
  // The staging folder lives inside releases/, so the later rename stays on one filesystem.
  std::string staging_template = releases + "/.unpack-XXXXXX";
  if (!g_mkdtemp(staging_template.data())) {
    return app_lib::failure(system_text("cannot create a folder to unpack into"));
  }
  TreeGuard staging{staging_template};
  // The six characters g_mkdtemp put in place of XXXXXX become a unique suffix; for example,
  // ".unpack-a1B2c3" gives "a1B2c3".
  const std::string unique = staging.path.substr(staging.path.size() - 6);

  if (app_lib::Done unpacked = unpack(request.package_path, staging.path)) return *unpacked;
  const app_lib::Result<std::string> unpacked = release_folder_in(staging.path);
  if (!unpacked) return unpacked.error();

  // For example, version 1.4.0 with suffix a1B2c3 gives releases/1.4.0-a1B2c3.
  const std::string name = request.version + "-" + unique;
  TreeGuard release{releases + "/" + name};
  // After the move, the staging guard still removes the staging folder left behind.
  if (::rename(unpacked->c_str(), release.path.c_str()) != 0) {
    return app_lib::failure(system_text("cannot move the release into place"));
  }
  if (!flush_to_disk(release.path)) {
    return app_lib::failure(system_text("cannot write the release to disk"));
  }

  const std::string current = request.install_root + "/current";
  const std::string new_link = request.install_root + "/.current-" + unique;
  // current is read before the switch, because the rename replaces it.
  std::optional<std::string> previous = link_target(current);
  // The link target is relative, resolved from the folder that holds current.
  if (::symlink(("releases/" + name).c_str(), new_link.c_str()) != 0) {
    return app_lib::failure(system_text("cannot link the new release"));
  }
  // rename replaces the existing link in one step, so current names either the old release or the
  // new one.
  if (::rename(new_link.c_str(), current.c_str()) != 0) {
    const std::string text = system_text("cannot switch to the new release");
    ::unlink(new_link.c_str());
    return app_lib::failure(text);
  }

  std::string program = release.path + "/" + kProgramInRelease;
  // Clearing the path disarms the release guard, while the staging folder is still removed on
  // return.
  release.path.clear();  // installed: keep it
  // The release that was current is no longer used (a running copy keeps its open files).
  if (previous && previous->starts_with("releases/")) {
    std::string old = previous->substr(std::string_view("releases/").size());
    // Only a single plain name under releases/ that differs from the new release is removed, so no
    // target can lead the removal outside releases/.
    if (!old.empty() && old.find('/') == std::string::npos && old != "." && old != ".." && old != name)
      remove_tree(releases + "/" + old);
  }
  return program;
}

}  // namespace shell
