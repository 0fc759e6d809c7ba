#include "launcher/launcher.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include <gtk/gtk.h>

#include "files/malloc_arenas.h"
#include "launcher/core_library.h"
#include "launcher/early_keys.h"
#include "launcher/first_picture.h"
#include "manifest/config.h"
#include "manifest/identity.h"
#include "shell/held_requests.h"
#include "shell/services/installed_release.h"
#include "shell/startup_steps.h"
#include "shell/switches.h"
#include "shell/window_config.h"

namespace launcher {

namespace {
constexpr int kStartupFailure = 101;
// How long the core's start waits, once the core is loaded, for the first picture before it goes
// on without it.
constexpr guint kLongestFirstPictureWaitMs = 250;

int run_core(const CoreLibrary& core, int argc, char** argv, const VarloLaunch* launch) {
  if (!core.run) {
    std::fprintf(stderr, "[Varlo] the program's core library cannot be loaded: %s\n", core.error.c_str());
    return kStartupFailure;
  }
  return core.run(argc, argv, launch);
}

// The size the main window will get, in layout pixels: the monitor's work area when it opens
// maximised.
Size expected_window_size(GtkWindow* window, const manifest::WindowConfig& config) {
  Size size{config.width, config.height};
  if (!config.maximized) return size;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return size;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

// The window of the configuration, shown at once; the core gives it its icon and its signals.
GtkWindow* open_main_window(GtkOverlay*& view_slot) {
  const manifest::WindowConfig config;
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  shell::apply_window_config(window, config);
  view_slot = GTK_OVERLAY(gtk_overlay_new());
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view_slot));
  show_first_picture(view_slot, expected_window_size(window, config));
  keep_early_keys(window);
  g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) {
                     shell::startup_step("window-mapped");
                     return FALSE;
                   }),
                   nullptr);
  gtk_widget_show_all(GTK_WIDGET(window));
  shell::startup_step("window-shown");
  return window;
}

// The first time the pointer is over the window, GTK makes its tooltip from a template and looks up
// with dlsym each type the template names that is not registered yet. dlsym waits for the dynamic
// linker, which the core's loading holds: the window would draw nothing, the first picture
// included, until the core is loaded. Registered beforehand, the template's types are found at once.
void register_tooltip_types() {
  g_type_ensure(GTK_TYPE_BOX);
  g_type_ensure(GTK_TYPE_IMAGE);
  g_type_ensure(GTK_TYPE_LABEL);
}

// Runs the main loop until `done` holds, or for at most `longest_ms`.
void run_loop_until(bool (*done)(), guint longest_ms) {
  bool waited = false;
  guint timer = g_timeout_add(
      longest_ms,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &waited);
  while (!done() && !waited) g_main_context_iteration(nullptr, TRUE);
  if (!waited) g_source_remove(timer);
}

// Whether the application's name is owned on the session bus: a quick look, so that a launch
// that will only hand its file over opens no window. Registering tells for sure.
bool instance_running(const shell::Switches& switches) {
  if (shell::application_flags(switches) & G_APPLICATION_NON_UNIQUE) return false;  // never hands over
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", manifest::kIdentifier), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

// Loads the core on a thread of its own while the main thread registers the application and
// draws the window; finishing runs the main loop until the core is there.
class CoreLoader {
 public:
  void start() {
    if (thread_.joinable()) return;
    prepare_core_loading();
    thread_ = std::thread([this] {
      shell::startup_step("core-load-start");
      core_ = load_core_library();
      shell::startup_step("core-load-end");
      loaded_ = true;
      g_main_context_wakeup(nullptr);
    });
  }
  CoreLibrary finish() {
    start();
    while (!loaded_) g_main_context_iteration(nullptr, TRUE);
    thread_.join();
    return std::move(core_);
  }

 private:
  std::thread thread_;
  std::atomic<bool> loaded_ = false;
  CoreLibrary core_;
};
}  // namespace

int run(int argc, char** argv) {
  app_lib::limit_malloc_arenas();
  std::vector<std::string> args(argv, argv + argc);
  shell::Switches switches = shell::take_switches(args);
  if (switches.bench_startup || switches.bench_steps) shell::print_startup_steps();
  shell::startup_step("main");
  // A newer release installed by the self-update runs in place of this copy.
  if (auto newer = shell::newer_installed_program(shell::default_install_root(), manifest::kVersion)) {
    execv(newer->c_str(), argv);
    std::fprintf(stderr, "[Varlo] could not start the installed release %s: %s\n", newer->c_str(),
                 std::strerror(errno));
  }
  // Set before any thread runs and before the web context exists, so that the web process gets
  // it: compositing costs a third of the web process's start under software rendering.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
  // Nothing in this process draws with OpenGL: without it GDK's start loads no GL driver (the
  // software one brings LLVM), which would also hold the dynamic linker while the core loads.
  g_setenv("GDK_GL", "disable", FALSE);

  // The decode runs while the start goes on (when the last run left the window's size); a launch
  // that hands its file over ends without waiting for it.
  start_first_picture(switches.files.empty() ? "" : switches.files.front());
  const bool running = instance_running(switches);
  // Without a display or a registered application the core starts alone and reports the failure.
  CoreLoader loader;
  if (!gtk_init_check(nullptr, nullptr)) return run_core(loader.finish(), argc, argv, nullptr);
  shell::startup_step("gtk-init");
  register_tooltip_types();
  // The core's loading and relocation go on beside the window, the decode and the registration
  // (GTK's start waits for the dynamic linker, which the loading holds); a launch that will only
  // hand its file over loads nothing.
  if (!running) loader.start();
  GtkOverlay* view_slot = nullptr;
  GtkWindow* window = running ? nullptr : open_main_window(view_slot);
  GtkApplication* app = gtk_application_new(manifest::kIdentifier, shell::application_flags(switches));
  if (!g_application_register(G_APPLICATION(app), nullptr, nullptr)) {
    g_object_unref(app);
    if (window) gtk_widget_destroy(GTK_WIDGET(window));
    return run_core(loader.finish(), argc, argv, nullptr);
  }
  if (g_application_get_is_remote(G_APPLICATION(app))) {
    if (window) {
      gtk_widget_destroy(GTK_WIDGET(window));
      loader.finish();  // not left loading while the process ends
    }
    shell::hand_over_to_running_instance(G_APPLICATION(app), switches);
    g_object_unref(app);
    return 0;
  }
  shell::startup_step("registered");
  // Files handed over while the core loads are kept for it.
  shell::HeldRequests held;
  shell::hold_requests(G_APPLICATION(app), held);
  if (!window) window = open_main_window(view_slot);
  gtk_window_set_application(window, app);
  CoreLibrary core = loader.finish();
  // The core's start holds the main thread until the page is requested: a picture that comes
  // soon is drawn first (it is drawn meanwhile when it comes while the core loads).
  if (core.run) {
    run_loop_until(first_picture_settled, kLongestFirstPictureWaitMs);
    // The frame drawn goes to the display now, not at the next turn of the loop, which the
    // core's start holds up.
    gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window)));
  }
  VarloLaunch launch{app, window, GTK_CONTAINER(view_slot), on_page_report, launch_picture, &held};
  return run_core(core, argc, argv, &launch);
}

}  // namespace launcher
