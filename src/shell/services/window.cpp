/*
 * Handlers for the page's fullscreen calls look up main_window() on every call and fail when there
 * is none. watch_window_state hooks the window's state signal so that a fullscreen change, whoever
 * caused it, reaches the page as "window-fullscreen" with the new value.
 */
#include "shell/services/window.h"

#include "shell/services/arguments.h"
#include "shell/shell.h"

namespace shell {

namespace {

constexpr const char* kFullscreenEvent = "window-fullscreen";

gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer) {
  // Other state changes, such as maximizing or focus, send nothing.
  if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)
    emit_event(kFullscreenEvent, (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  // FALSE lets other handlers of the signal still run.
  return FALSE;
}

bool is_fullscreen(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // Before the window is realized there is no GdkWindow, and the answer is false.
  return gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN);
}

Outcome no_window() { return Outcome::fail("the main window does not exist"); }

}  // namespace

void watch_window_state(GtkWindow* window) {
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), nullptr);
}

void register_window_service(ServiceTable& table) {
  table.handlers["plugin:window|set_fullscreen"] = [](const Request& request) {
    auto value = flag_argument(request.args, "value", std::nullopt);
    if (auto* error = std::get_if<Outcome>(&value)) return request.respond(std::move(*error));
    GtkWindow* window = main_window();
    if (!window) return request.respond(no_window());
    if (std::get<bool>(value))
      gtk_window_fullscreen(window);
    else
      gtk_window_unfullscreen(window);
    // Answered at once; the window's actual change arrives later through the fullscreen event.
    request.respond(Outcome::ok(nullptr));
  };
  table.handlers["plugin:window|is_fullscreen"] = [](const Request& request) {
    GtkWindow* window = main_window();
    if (!window) return request.respond(no_window());
    request.respond(Outcome::ok(is_fullscreen(window)));
  };
}

}  // namespace shell
