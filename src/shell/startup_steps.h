// Time stamps of the start-up's steps and the page's reports, printed under --bench-startup and
// --bench-steps for the benches: where the time goes, and when the page has shown its picture.
// The executable and the core library each hold their own switch.
#pragma once

namespace shell {

// Starts printing steps (in the calling copy of this code: the executable's or the core's).
void print_startup_steps();

// Prints "[Varlo] Step <name> at <ms>" with the monotonic clock's time, when printing is on. Any thread.
void startup_step(const char* name);

}  // namespace shell
