// Program start-up: assembles the shell's application, builds the context, runs the event loop.
#pragma once

#include <string>
#include <vector>

namespace app_lib {

// "[" + each argument quoted and escaped + "]", separated by ", ".
std::string render_argument_list(const std::vector<std::string>& args);

// Runs the program; answers its exit code (101 when start-up fails).
int run(int argc, char** argv);

}  // namespace app_lib
