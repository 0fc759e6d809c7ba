#include "shell/startup_steps.h"

#include <atomic>
#include <cstdio>

#include <glib.h>

namespace shell {

namespace {
std::atomic<bool> g_printing = false;
}  // namespace

void print_startup_steps() { g_printing = true; }

void startup_step(const char* name) {
  if (!g_printing) return;
  // The absolute time: the bench subtracts the moment it started the program, on the same clock.
  std::printf("[Varlo] Step %s at %.1f\n", name, double(g_get_monotonic_time()) / 1000.0);
  std::fflush(stdout);
}

}  // namespace shell
