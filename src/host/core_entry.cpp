// The core library's one exported function, called by the executable once the window is shown.
#include "host/core_entry.h"

#include "host/startup.h"

extern "C" __attribute__((visibility("default"))) int varlo_core_run(int argc, char** argv, const VarloLaunch* launch) {
  return app_lib::run(argc, argv, launch);
}
