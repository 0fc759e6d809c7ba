// The meeting point of the executable and the program's core library, which the executable loads
// with dlopen once the window is on screen: the core's one entry, given what the executable has
// done before it calls the core (shell/launch.h).
#pragma once

#include "shell/launch.h"

extern "C" {
// The core's entry: runs the program and answers its exit code.
int varlo_core_run(int argc, char** argv, const VarloLaunch* launch);
using VarloCoreRun = decltype(&varlo_core_run);
}

inline constexpr const char* kCoreRunSymbol = "varlo_core_run";
