// The main window's properties from the build-time configuration, given to the window wherever
// it is made (by the executable before the core is loaded, or by the shell).
#pragma once

#include <gtk/gtk.h>

#include "manifest/config.h"

namespace shell {

void apply_window_config(GtkWindow* window, const manifest::WindowConfig& config);

}  // namespace shell
