// The program's own command-line switches, taken out of the arguments before anything uses them.
#pragma once

#include <string>
#include <vector>

#include <gio/gio.h>

namespace shell {

struct Switches {
  bool automation = false;         // driven through WebKit's WebDriver: not single-instance
  bool bench_startup = false;      // print when the page has drawn its first frame, then quit
  bool bench_steps = false;        // print the start-up's steps and the page's reports, and go on
  bool single_instance = false;    // stay single-instance under automation (tests of the hand-over)
  std::vector<std::string> files;  // forwarded to the instance already running, if there is one
};

// Removes the switches from `args` (the program path first) and answers them; `files` holds the
// first argument left after the program path, when there is one, a relative name made absolute
// against the current folder (`args` keeps it as it was typed).
Switches take_switches(std::vector<std::string>& args);

// The application's flags: it opens files, and it is the one instance that later launches hand
// their files to unless it runs under automation (without --single-instance).
GApplicationFlags application_flags(const Switches& switches);

// In a launch that found the program running: hands its files (or, without files, an activation)
// to the running instance.
void hand_over_to_running_instance(GApplication* app, const Switches& switches);

}  // namespace shell
