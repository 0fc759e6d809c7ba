// The program's core library (the web view, the shell and the services), found beside the
// executable in the build tree or at its install place, never through the environment.
#pragma once

#include <string>
#include <vector>

#include "host/core_entry.h"

namespace launcher {

// Where the core library may be for an executable at `executable`, in the order tried.
std::vector<std::string> core_library_candidates(const std::string& executable);

struct CoreLibrary {
  VarloCoreRun run = nullptr;  // null when it could not be loaded
  std::string error;
};

// Loads, on the calling (main) thread, what must not be loaded on another thread.
void prepare_core_loading();

// Loads the core library of the running executable (after prepare_core_loading when not on the
// main thread).
CoreLibrary load_core_library();

}  // namespace launcher
