// glibc gives a thread that allocates while another holds the heap an arena of its own, up to
// eight per core, and keeps in each arena what is freed there: the image workers of a long session
// and WebKit's threads leave hundreds of megabytes behind that way. Two arenas serve every thread
// of a process of this program. Called first thing, before the process starts its threads.
#pragma once

#include <malloc.h>

namespace app_lib {

inline void limit_malloc_arenas() { mallopt(M_ARENA_MAX, 2); }

}  // namespace app_lib
