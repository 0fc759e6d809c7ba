/*
 * Starts the program: run splits the switches off the arguments and configures a shell builder
 * with four services, route_command as the command handler and a setup hook. It then builds the
 * application context on a dedicated thread, builds and runs the application, and passes each run
 * event to handle_run_event. When the event loop ends it settles the picture library and, if a
 * restart was requested, destroys the application and replaces the process. Start-up failures
 * print to stderr and end with code 101.
 */
#include "host/startup.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "files/picture_library.h"
#include "host/open_documents.h"
#include "host/percent_decode.h"
#include "host/router.h"
#include "manifest/context.h"
#include "shell/application.h"
#include "shell/channel_path.h"
#include "shell/services/dialog.h"
#include "shell/services/fs.h"
#include "shell/services/process.h"
#include "shell/services/updater/updater.h"
#include "shell/shell.h"
#include "shell/startup_steps.h"

namespace app_lib {

namespace {
constexpr int kStartupFailure = 101;
constexpr size_t kContextThreadStack = size_t{8} * 1024 * 1024;

struct ContextJob {
  std::unique_ptr<manifest::ApplicationContext> context;
  std::string error;
};

// Runs on the context thread and leaves the result, or the exception's text, in the shared
// ContextJob; the main thread reads that only after pthread_join.
void* build_context_on_thread(void* data) {
  pthread_setname_np(pthread_self(), "varlo-context");
  auto* job = static_cast<ContextJob*>(data);
  try {
    app_lib::Result<std::unique_ptr<manifest::ApplicationContext>> built = manifest::build_application_context();
    if (built)
      job->context = std::move(*built);
    else
      job->error = built.error().text;
  } catch (const std::exception& e) {
    job->error = e.what();
  }
  return nullptr;
}

// The context is built on a thread of its own with an 8 MiB stack; the main thread waits for it.
std::unique_ptr<manifest::ApplicationContext> build_context_or_exit() {
  ContextJob job;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  int status = pthread_create(&thread, &attributes, build_context_on_thread, &job);
  pthread_attr_destroy(&attributes);
  if (status != 0) {
    std::fprintf(stderr, "[Varlo] unable to create thread with 8MiB stack: %s\n", std::strerror(status));
    std::exit(kStartupFailure);
  }
  pthread_join(thread, nullptr);
  // No context means the build either failed or threw; in both cases error holds the reason.
  if (!job.context) {
    std::fprintf(stderr, "[Varlo] building the application context failed: %s\n", job.error.c_str());
    std::fprintf(stderr, "[Varlo] the generated application context failed during its creation\n");
    std::exit(kStartupFailure);
  }
  return std::move(job.context);
}

void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// Prints the arguments as typed; the file kept and handed over is the switches' (made absolute).
void setup_hook(const std::vector<std::string>& args, const shell::Switches& switches, const shell::AppHandle& app) {
  print_line("[Varlo] Startup args: " + render_argument_list(args));
  if (switches.files.empty()) return;
  print_line("[Varlo] Opening file from args: " + args[1]);
  struct Later {
    shell::AppHandle app;
    std::string file;
  };
  // Later lives on the heap because the timer outlives this hook; the destroy notifier given to
  // g_timeout_add_full deletes it once the callback removes its source.
  auto* later = new Later{app, switches.files.front()};
  // Stored before the timer is armed, so a page that calls get_pending_file within the half second
  // already finds it.
  keep_startup_file(later->file);
  // Half a second later, on the main thread, where the page takes its pending file: no take can
  // come between the look and the hand-over. Once the page has taken the file as the pending file
  // it has opened it: a second hand-over would open it twice.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 500,
      [](gpointer data) {
        const auto* kept = static_cast<const Later*>(data);
        // Emits only while the pending slot still holds this exact path: if the page took it, or a
        // later file replaced it, nothing is sent.
        if (startup_file_untaken(kept->file)) kept->app.emit("file-open", shell::to_channel_path(kept->file));
        return G_SOURCE_REMOVE;
      },
      later, [](gpointer data) { delete static_cast<Later*>(data); });
}

void restart(const std::vector<std::string>& args, const shell::Switches& switches) {
  std::vector<std::string> argv_text = args;
  // When that switch was set, --automation goes back in right after the program name.
  if (switches.automation) argv_text.insert(argv_text.begin() + 1, "--automation");
  std::vector<char*> argv;
  argv.reserve(argv_text.size() + 1);
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string program = shell::restart_program();
  // execv returns only on failure; the message is then printed and run returns the loop's exit
  // code.
  execv(program.c_str(), argv.data());
  std::fprintf(stderr, "[Varlo] restart failed: %s\n", std::strerror(errno));
}
}  // namespace

std::string render_argument_list(const std::vector<std::string>& args) {
  std::string out = "[";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    out += quote_text(args[i]);
  }
  return out + "]";
}

int run(int argc, char** argv, const VarloLaunch* launch) {
  std::vector<std::string> args(argv, argv + argc);
  shell::Switches switches = shell::take_switches(args);
  if (switches.bench_startup || switches.bench_steps) shell::print_startup_steps();
  shell::startup_step("core-run");

  shell::Builder builder;
  builder.plugin({"dialog", shell::register_dialog_service})
      .plugin({"fs", shell::register_fs_service})
      .plugin({"updater", shell::register_updater_service})
      .plugin({"process", shell::register_process_service})
      .invoke_handler(route_command)
      .setup([args, switches](const shell::AppHandle& app) { setup_hook(args, switches, app); })
      .switches(switches)
      .launch(launch);

  auto context = build_context_or_exit();
  shell::startup_step("context-built");
  app_lib::Result<std::unique_ptr<shell::Application>> built = builder.build(std::move(context));
  if (!built) {
    std::fprintf(stderr, "[Varlo] building the application failed: %s\n", built.error().text.c_str());
    return kStartupFailure;
  }
  std::unique_ptr<shell::Application> app = std::move(*built);
  int code = app->run([](const shell::AppHandle& handle, const shell::RunEvent& event) {
    // The emitter captures the handle by reference and is called synchronously inside this
    // callback, while the handle is alive.
    handle_run_event(event, [&handle](const std::string& path) { handle.emit("file-open", path); });
  });
  app_lib::settle_picture_library();
  if (app->restart_requested()) {
    // The application is torn down first, because execv replaces the process image and its
    // teardown would otherwise never run.
    app.reset();
    restart(args, switches);
  }
  return code;
}

}  // namespace app_lib
