/*
 * Copies the manifest's title, default size, resizability and decorations onto a GTK window,
 * maximizing it only when the configuration asks.
 */
#include "shell/window_config.h"

namespace shell {

void apply_window_config(GtkWindow* window, const manifest::WindowConfig& config) {
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, config.width, config.height);
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  if (config.maximized) gtk_window_maximize(window);
}

}  // namespace shell
