/*
 * Finds and loads the core library: candidates come from the executable's directory, read through
 * /proc/self/exe. The first candidate that exists as a regular file is opened, and its entry point
 * is looked up by kCoreRunSymbol.
 */
#include "launcher/core_library.h"

#include <dlfcn.h>

#include <glib.h>

#include "shell/services/installed_release.h"

namespace launcher {

namespace {
constexpr const char* kCoreLibraryName = "libvarlo-viewer-core.so";
// A library of the core's whose initialiser takes GModule's lock while the loader holds the
// dynamic linker's, the reverse of what GTK does on the main thread.
constexpr const char* kLibraryLoadedFirst = "libsoup-3.0.so.0";
}  // namespace

// RTLD_NOW with RTLD_GLOBAL runs that library's initialisers on this thread, so a later load of
// the core finds it already loaded; a failing dlopen is ignored.
void prepare_core_loading() { dlopen(kLibraryLoadedFirst, RTLD_NOW | RTLD_GLOBAL); }

std::vector<std::string> core_library_candidates(const std::string& executable) {
  gchar* folder = g_path_get_dirname(executable.c_str());
  std::vector<std::string> candidates = {std::string(folder) + "/" + kCoreLibraryName,
                                         std::string(folder) + "/../" + shell::kCoreLibraryInRelease};
  g_free(folder);
  return candidates;
}

CoreLibrary load_core_library() {
  CoreLibrary core;
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  if (!self) {
    core.error = "the executable's own path cannot be read";
    return core;
  }
  std::string executable = self;
  g_free(self);
  for (const std::string& path : core_library_candidates(executable)) {
    if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) continue;
    void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
      core.error = dlerror();
      // A candidate that exists but fails to load ends the search with dlerror's text, and later
      // candidates are not tried.
      return core;
    }
    core.run = reinterpret_cast<VarloCoreRun>(dlsym(handle, kCoreRunSymbol));
    if (!core.run) core.error = path + " has no " + kCoreRunSymbol;
    return core;
  }
  core.error = "no " + std::string(kCoreLibraryName) + " beside " + executable + " nor in ../lib/varlo-viewer";
  return core;
}

}  // namespace launcher
