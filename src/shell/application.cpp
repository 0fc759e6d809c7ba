#include "shell/application.h"

#include <cstdio>
#include <exception>

#include "manifest/documents.h"
#include "shell/held_requests.h"
#include "shell/services/app.h"
#include "shell/services/event.h"
#include "shell/services/path.h"
#include "shell/services/window.h"
#include "shell/shell.h"
#include "shell/shell_state.h"
#include "shell/startup_steps.h"
#include "shell/window_config.h"

namespace shell {

namespace {
Application::State* g_shell = nullptr;

void on_window_destroyed(GtkWidget*, gpointer) {
  if (!g_shell) return;
  g_shell->window = nullptr;
  g_shell->view = nullptr;
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer) {
  report_run_event(RunEventKind::ExitRequested);
  return FALSE;  // an exit request is never prevented
}

gboolean on_window_event(GtkWidget*, GdkEvent*, gpointer) {
  report_run_event(RunEventKind::WindowEvent);
  return FALSE;
}

GdkPixbuf* window_icon_pixbuf(const manifest::WindowIcon* icon) {
  if (!icon || icon->rgba.size() < size_t(icon->width) * icon->height * 4) return nullptr;
  // The pixels stay in the executable's data; the pixbuf only refers to them.
  return gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, int(icon->width), int(icon->height),
                                  int(icon->width * 4), nullptr, nullptr);
}

// The window of the configuration, or the one the executable has shown already.
GtkWindow* new_main_window(Application::State& state, const manifest::WindowConfig& config) {
  if (state.launch.window) return state.launch.window;
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(state.gtk_app));
  apply_window_config(window, config);
  return window;
}

// The web context and the view exist as early as the start-up allows: from the application's
// start (before the ready sequence), so that the ready sequence only loads the page.
void prepare_web_view(Application::State& state) {
  if (state.web_context) return;
  create_web_context(state);
  startup_step("web-context");
  state.view = create_web_view(state);
  startup_step("web-view");
  g_object_ref_sink(state.view);
}

void create_main_window(Application::State& state) {
  if (state.window) return;
  const manifest::WindowConfig& config = state.context->config.windows.front();
  state.window = new_main_window(state, config);
  GtkWidget* window = GTK_WIDGET(state.window);
  if (GdkPixbuf* icon = window_icon_pixbuf(state.context->default_window_icon)) {
    gtk_window_set_icon(state.window, icon);
    g_object_unref(icon);
  }
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), nullptr);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_window_event), nullptr);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_window_event), nullptr);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_event), nullptr);
  watch_window_state(state.window);

  prepare_web_view(state);
  GtkContainer* slot = state.launch.view_slot ? state.launch.view_slot : GTK_CONTAINER(window);
  gtk_container_add(slot, GTK_WIDGET(state.view));
  g_object_unref(state.view);  // the container holds it now
  load_start_page(state.view, config.url);
  startup_step("page-requested");
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(state.view));
}

// The ready sequence: the window and its web view, then the setup hook, then the ready event.
void become_ready(Application::State& state) {
  if (state.ready) return;
  state.ready = true;
  create_main_window(state);
  if (state.setup_hook) {
    // Runs inside a GTK signal: nothing may be thrown back into it.
    try {
      state.setup_hook(AppHandle{});
    } catch (const std::exception& e) {
      g_printerr("[Varlo] The setup hook failed: %s\n", e.what());
    }
  }
  report_run_event(RunEventKind::Ready);
}

void on_activate(GApplication*, gpointer) {
  if (!g_shell) return;
  if (g_shell->ready) {
    report_run_event(RunEventKind::Reopen);
    if (g_shell->window) gtk_window_present(g_shell->window);
    return;
  }
  become_ready(*g_shell);
}

void on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer) {
  if (!g_shell) return;
  become_ready(*g_shell);
  std::vector<std::string> urls;
  for (gint i = 0; i < count; ++i) {
    gchar* uri = g_file_get_uri(files[i]);
    urls.emplace_back(uri);
    g_free(uri);
  }
  report_run_event(RunEventKind::OpenDocuments, std::move(urls));
  if (g_shell->window) gtk_window_present(g_shell->window);
}

void on_startup(GApplication*, gpointer) {
  if (g_shell) prepare_web_view(*g_shell);
}

void on_shutdown(GApplication*, gpointer) { report_run_event(RunEventKind::Exit); }
}  // namespace

Application::State* running_shell() { return g_shell; }

void report_run_event(RunEventKind kind, std::vector<std::string> urls) {
  if (!g_shell || !g_shell->run_event_callback) return;
  // Called from GTK signals: a failing callback is reported here, never thrown back into GTK.
  try {
    g_shell->run_event_callback(AppHandle{}, RunEvent{kind, std::move(urls)});
  } catch (const std::exception& e) {
    g_printerr("[Varlo] Handling a run event failed: %s\n", e.what());
  }
}

GtkWindow* main_window() { return g_shell ? g_shell->window : nullptr; }

const manifest::ApplicationContext& context() { return *g_shell->context; }

std::shared_ptr<AccessChecker> access_checker() { return g_shell->access_checker; }

void request_restart() {
  if (!g_shell) return;
  g_shell->restart_requested = true;
  g_application_quit(G_APPLICATION(g_shell->gtk_app));
}

namespace {
std::string& restart_target() {
  static std::string target;
  return target;
}
}  // namespace

void set_restart_program(std::string path) { restart_target() = std::move(path); }

std::string restart_program() {
  if (!restart_target().empty()) return restart_target();
  gchar* self = g_file_read_link("/proc/self/exe", nullptr);
  std::string path = self ? self : "/proc/self/exe";
  g_free(self);
  return path;
}

void request_exit(int code) {
  if (!g_shell) return;
  g_shell->exit_code = code;
  g_application_quit(G_APPLICATION(g_shell->gtk_app));
}

void AppHandle::emit(const std::string& event, const nlohmann::json& payload) const { emit_event(event, payload); }

Builder& Builder::plugin(Plugin plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}
Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}
Builder& Builder::switches(Switches switches) {
  switches_ = std::move(switches);
  return *this;
}
Builder& Builder::launch(const VarloLaunch* launch) {
  if (launch) launch_ = *launch;
  return *this;
}

app_lib::Result<std::unique_ptr<Application>> Builder::build(std::unique_ptr<manifest::ApplicationContext> context) {
  if (!context) {
    return app_lib::failure("no application context");
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    return app_lib::failure("cannot open the display");
  }
  auto state = std::make_unique<Application::State>();
  state->context = std::move(context);
  state->access_checker = std::make_shared<AccessChecker>(state->context->access_policy);
  state->switches = switches_;
  state->command_handler = handler_;
  state->setup_hook = setup_;
  state->launch = launch_;
  state->started_us = g_get_monotonic_time();
  // The shell's own modules first, then the plugins in the order they were added.
  register_app_service(state->services);
  register_event_service(state->services, state->listeners);
  register_path_service(state->services);
  register_window_service(state->services);
  for (Plugin& plugin : plugins_) plugin.install(state->services);

  // The executable hands over the application it has registered already.
  state->gtk_app = launch_.app
                       ? launch_.app
                       : gtk_application_new(state->context->config.identifier.c_str(), application_flags(switches_));
  if (!state->gtk_app) {
    return app_lib::failure("the application could not be created");
  }
  return std::unique_ptr<Application>(new Application(std::move(state)));
}

bool Application::restart_requested() const { return state_->restart_requested; }

Application::Application(std::unique_ptr<State> state) : state_(std::move(state)) {}

Application::~Application() {
  if (state_->gtk_app) g_object_unref(state_->gtk_app);
  if (g_shell == state_.get()) g_shell = nullptr;
}

int Application::run(RunEventCallback callback) {
  g_shell = state_.get();
  state_->run_event_callback = std::move(callback);
  GApplication* app = G_APPLICATION(state_->gtk_app);
  g_signal_connect(app, "startup", G_CALLBACK(on_startup), nullptr);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
  g_signal_connect(app, "open", G_CALLBACK(on_open), nullptr);
  g_signal_connect(app, "shutdown", G_CALLBACK(on_shutdown), nullptr);
  if (state_->launch.held_requests) release_requests(*state_->launch.held_requests);
  // Files named on the command line reach the page through the setup hook, so the loop itself
  // gets no file arguments; a second instance forwards its files to the running one instead.
  GError* error = nullptr;
  if (!g_application_register(app, nullptr, &error)) {
    g_printerr("[Varlo] Could not register the application: %s\n", error->message);
    g_error_free(error);
    return 1;
  }
  if (g_application_get_is_remote(app)) {
    hand_over_to_running_instance(app, state_->switches);
    return 0;
  }
  // An application that the executable registered started before these handlers existed.
  prepare_web_view(*state_);
  static char program[] = "varlo-viewer";
  char* argv[] = {program, nullptr};
  int status = g_application_run(app, 1, argv);
  return state_->exit_code ? state_->exit_code : status;
}

}  // namespace shell
