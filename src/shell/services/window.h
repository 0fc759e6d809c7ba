// The window service: "plugin:window|set_fullscreen" and "plugin:window|is_fullscreen" on the main
// window, and the "window-fullscreen" event (true/false) whenever the window's real state changes.
#pragma once

#include <gtk/gtk.h>

#include "shell/service.h"

namespace shell {

void register_window_service(ServiceTable& table);

// Sends "window-fullscreen" to the page whenever `window` enters or leaves fullscreen, whoever
// asked for it (the page, the window manager, the user). Called once, when the window exists.
void watch_window_state(GtkWindow* window);

}  // namespace shell
