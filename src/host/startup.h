// Program start-up: assembles the shell's application, builds the context, runs the event loop.
#pragma once

#include <string>
#include <vector>

#include "host/core_entry.h"

namespace app_lib {

// "[" + each argument quoted and escaped + "]", separated by ", ".
std::string render_argument_list(const std::vector<std::string>& args);

// Runs the program; answers its exit code (101 when start-up fails). `launch` says what the
// executable has done already (null: nothing).
int run(int argc, char** argv, const VarloLaunch* launch);

}  // namespace app_lib
