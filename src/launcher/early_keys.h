// The keys pressed before the page takes them: from the window's first frame until the page says
// it has its image list and its keyboard, they are kept, in order, and then given to the window
// as if they were pressed now, so that a Right pressed over the first picture is not lost.
#pragma once

#include <gtk/gtk.h>

namespace launcher {

// Starts keeping the key presses and releases that reach `window`. Main thread.
void keep_early_keys(GtkWindow* window);

// Gives the kept keys to the window, in order, and lets the next ones through. Main thread.
void release_early_keys();

}  // namespace launcher
