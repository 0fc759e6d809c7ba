// Our web-view shell: a GTK application with one window hosting the page, the command channel
// between the page and native handlers, and event broadcast to the page.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/failure.h"
#include "shell/launch.h"
#include "shell/service.h"
#include "shell/switches.h"

namespace manifest {
struct ApplicationContext;
}

namespace shell {

enum class RunEventKind {
  Exit,
  ExitRequested,
  WindowEvent,
  WebviewEvent,
  Ready,
  OpenDocuments,
  Reopen,
};

struct RunEvent {
  RunEventKind kind;
  std::vector<std::string> urls;  // OpenDocuments only
};

// Emits events to the page; cheap to copy and usable from any thread.
class AppHandle {
 public:
  void emit(const std::string& event, const nlohmann::json& payload) const;
};

// One command of the page that is not a service call.
struct CommandMessage {
  std::string name;
  std::string args_json;  // the argument object as JSON text
  std::function<void(std::string result_json)> resolve;
  std::function<void(app_lib::Failure failure)> reject;
};

// Answers the message (now or later) and returns true, or returns false when the command is not
// one of its own.
using CommandHandler = std::function<bool(CommandMessage& message)>;
using SetupHook = std::function<void(const AppHandle& app)>;
using RunEventCallback = std::function<void(const AppHandle& app, const RunEvent& event)>;

struct Plugin {
  std::string name;
  std::function<void(ServiceTable&)> install;
};

class Application;

class Builder {
 public:
  Builder& plugin(Plugin plugin);
  Builder& invoke_handler(CommandHandler handler);
  Builder& setup(SetupHook hook);
  Builder& switches(Switches switches);
  // What the executable has made already (the registered application, the shown window), if any.
  Builder& launch(const VarloLaunch* launch);
  // Fails when the application cannot be built (for instance without a display).
  app_lib::Result<std::unique_ptr<Application>> build(std::unique_ptr<manifest::ApplicationContext> context);

 private:
  std::vector<Plugin> plugins_;
  CommandHandler handler_;
  SetupHook setup_;
  Switches switches_;
  VarloLaunch launch_{};
};

class Application {
 public:
  ~Application();
  // Runs the event loop on this thread until the application ends; answers the exit code.
  int run(RunEventCallback callback);
  // Whether the page asked for the program to start again once the loop has ended.
  bool restart_requested() const;

  struct State;

 private:
  friend class Builder;
  explicit Application(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace shell
