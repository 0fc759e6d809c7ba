// Time stamps of the start-up's steps, printed under --bench-startup for bench/startup's table of
// where the time goes. The executable and the core library each hold their own switch.
#pragma once

namespace shell {

// Starts printing steps (in the calling copy of this code: the executable's or the core's).
void print_startup_steps();

// Prints "[Varlo] Step <name> at <ms>" with the monotonic clock's time, when printing is on. Any thread.
void startup_step(const char* name);

}  // namespace shell
