// The executable's part of the start-up: hands over to a newer installed release, forwards its file
// to a running instance, or shows the window with the first picture and then runs the core.
#pragma once

namespace launcher {

// Answers the program's exit code.
int run(int argc, char** argv);

}  // namespace launcher
