// The test suites' one time scale (scripts/time-scale.mjs, passed by make test as
// VARLO_TEST_TIME_SCALE; 1 when unset): a test that waits for something waits its written time
// multiplied by it, so a loaded or slow machine waits longer instead of failing.
#pragma once

#include <cstdlib>

#include <glib.h>

inline double test_time_scale() {
  const char* given = std::getenv("VARLO_TEST_TIME_SCALE");
  char* end = nullptr;
  const double scale = given ? std::strtod(given, &end) : 1.0;
  // A value that is no number, or below 1, leaves the deadlines as they are.
  return end != given && scale >= 1.0 ? scale : 1.0;
}

// The monotonic time (g_get_monotonic_time) `seconds` from now, scaled.
inline gint64 scaled_deadline(double seconds) {
  return g_get_monotonic_time() + gint64(seconds * test_time_scale() * G_USEC_PER_SEC);
}
