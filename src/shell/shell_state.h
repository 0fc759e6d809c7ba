// The running shell's state, shared by its parts (application, web view, channel). Internal.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "manifest/context.h"
#include "shell/access.h"
#include "shell/application.h"
#include "shell/service.h"
#include "shell/services/event.h"

namespace shell {

struct Application::State {
  std::unique_ptr<manifest::ApplicationContext> context;
  std::shared_ptr<AccessChecker> access_checker;  // judges the page's calls by the context's policy
  Switches switches;
  VarloLaunch launch{};  // what the executable made before the core was loaded
  CommandHandler command_handler;
  SetupHook setup_hook;
  RunEventCallback run_event_callback;
  ServiceTable services;

  GtkApplication* gtk_app = nullptr;
  WebKitWebContext* web_context = nullptr;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  bool ready = false;
  bool restart_requested = false;
  int exit_code = 0;
  gint64 started_us = 0;

  Listeners listeners;  // the page's, kept by the event service
};

// The one running shell; null before it is built.
Application::State* running_shell();

// Reports a run event to the program's callback.
void report_run_event(RunEventKind kind, std::vector<std::string> urls = {});

// The web view and its page: web context, schemes, script channel, navigation rules.
void create_web_context(Application::State& state);
WebKitWebView* create_web_view(Application::State& state);

// Passes the page's reports about its first screen to the executable's first picture.
void install_first_screen_reports(WebKitUserContentManager* content);

// Loads the start page `document` (the configuration's address under the application's origin).
void load_start_page(WebKitWebView* view, const std::string& document);

// True when the view shows one of the application's own documents.
bool view_is_local(WebKitWebView* view);

// Runs one service call from the page (both routes): access check, then the service's handler.
void dispatch_service_call(Request request);

// The page's origin: every document is served under it.
inline constexpr const char* kOrigin = "varlo://localhost/";

}  // namespace shell
