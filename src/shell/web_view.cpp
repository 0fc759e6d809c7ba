// The web view and its page: the persistent web context, the varlo scheme (documents and the binary
// route), the web process's file reader, navigation rules and automation support.
#include <cstdio>
#include <memory>

#include <gio/gunixfdlist.h>
#include <glib/gstdio.h>

#include "build_settings.h"
#include "manifest/documents.h"
#include "manifest/identity.h"
#include "shell/channel.h"
#include "shell/first_screen_copy.h"
#include "shell/scheme_response.h"
#include "shell/services/image_route.h"
#include "shell/shell_state.h"
#include "shell/startup_steps.h"
#include "webext/protocol.h"

namespace shell {

namespace {
constexpr const char* kScheme = "varlo";
constexpr const char* kBinaryRoutePrefix = "/ipc/";
// The geocoding service identifies the viewer by this user agent.
constexpr const char* kUserAgent = "VarloViewer/1.9.0";

std::string user_folder(const char* base) { return std::string(base) + "/" + manifest::kIdentifier; }

// The start page carries the copy of the page's first screen, unless the program was started with
// a file: the page shows that file's picture, not the empty screen.
bool carries_first_screen_copy(const std::string& document) {
  const Application::State* state = running_shell();
  return document == "/index.html" && state && state->switches.files.empty();
}

// The document that answers `path`, the start page with the copy of the first screen it carries.
std::optional<std::pair<std::string, std::vector<uint8_t>>> document_for(const char* path) {
  auto served = manifest::serve_document(path ? path : "");
  if (served && carries_first_screen_copy(served->first)) {
    if (std::optional<std::string> copy = read_first_screen_copy(first_screen_copy_path()))
      served->second = with_first_screen_copy(std::move(served->second), *copy);
  }
  return served;
}

void serve_document(WebKitURISchemeRequest* request, const char* path) {
  auto served = document_for(path);
  if (!served) {
    finish_with_text(request, 404, "not found");
    return;
  }
  std::string mime(manifest::mime_type_for(served->first));
  GBytes* bytes = bytes_from(std::move(served->second));
  finish_scheme_request(request, 200, bytes, mime.c_str());
  g_bytes_unref(bytes);
  startup_step(("served " + served->first).c_str());
}

// One call on the binary route: raw bytes in the request body, raw bytes (or JSON) in the answer.
// Its implicit destructor is flagged for nlohmann::json's, which is noexcept and can only fail to
// allocate while freeing nested values.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct BinaryCall {
  WebKitURISchemeRequest* request;
  GOutputStream* sink = nullptr;  // collects the request body, when there is one
  std::string key;
  Json args;
};

void answer_binary(WebKitURISchemeRequest* request, Outcome outcome) {
  if (const app_lib::Failure* failure = outcome.failure()) {
    finish_with_text(request, 400, failure->text);
  } else if (auto* answer = std::get_if<Outcome::Bytes>(&outcome.answer)) {
    GBytes* bytes = bytes_from(std::move(*answer));
    finish_scheme_request(request, 200, bytes, "application/octet-stream");
    g_bytes_unref(bytes);
  } else {
    std::string json = outcome.value() ? outcome.value()->dump() : "null";
    GBytes* bytes = g_bytes_new(json.data(), json.size());
    finish_scheme_request(request, 200, bytes, "application/json");
    g_bytes_unref(bytes);
  }
}

void dispatch_binary(std::unique_ptr<BinaryCall> call, GBytes* body) {
  Request request;
  request.key = call->key;
  request.args = std::move(call->args);
  if (body) {
    gsize size = 0;
    auto* data = static_cast<const uint8_t*>(g_bytes_get_data(body, &size));
    request.body.assign(data, data + size);
    g_bytes_unref(body);
  }
  WebKitURISchemeRequest* scheme_request = call->request;  // the respond function owns this reference
  request.respond = [scheme_request](Outcome outcome) {
    answer_binary(scheme_request, std::move(outcome));
    g_object_unref(scheme_request);
  };
  g_clear_object(&call->sink);
  dispatch_service_call(std::move(request));
}

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BinaryCall> call(static_cast<BinaryCall*>(data));
  GError* error = nullptr;
  if (g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error) < 0) {
    finish_with_text(call->request, 400, error->message);
    g_error_free(error);
    g_object_unref(call->sink);
    g_object_unref(call->request);
    return;
  }
  GBytes* body = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(call->sink));
  dispatch_binary(std::move(call), body);
}

void serve_binary_route(WebKitURISchemeRequest* request, const char* path) {
  if (!from_main_frame(request)) {
    finish_with_text(request, 403, "not allowed");
    return;
  }
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0) {
    finish_with_text(request, 405, "the binary route takes POST requests");
    return;
  }
  gchar* key = g_uri_unescape_string(path + strlen(kBinaryRoutePrefix), nullptr);
  auto call = std::make_unique<BinaryCall>();
  call->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  call->key = key ? key : "";
  g_free(key);
  std::string args = query_params(webkit_uri_scheme_request_get_uri(request))["args"];
  call->args = args.empty() ? Json::object() : Json::parse(args, nullptr, false);
  if (call->args.is_discarded() || !call->args.is_object()) {
    finish_with_text(request, 400, "the call's arguments are not a JSON object");
    g_object_unref(call->request);
    return;
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (!body) {
    dispatch_binary(std::move(call), nullptr);
    return;
  }
  call->sink = g_memory_output_stream_new_resizable();
  GOutputStream* sink = call->sink;
  g_output_stream_splice_async(
      sink, body, GOutputStreamSpliceFlags(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
      G_PRIORITY_DEFAULT, nullptr, on_body_read, call.release());
  g_object_unref(body);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (path && g_str_has_prefix(path, kBinaryRoutePrefix))
    serve_binary_route(request, path);
  else if (is_image_route(path))
    serve_image_route(request, path);
  else
    serve_document(request, path);
}

void answer_open_file(WebKitUserMessage* message, const Outcome& outcome) {
  WebKitUserMessage* reply;
  if (const Outcome::File* file = outcome.file(); file && *file) {
    g_autoptr(GUnixFDList) files = g_unix_fd_list_new();
    g_autoptr(GError) error = nullptr;
    if (g_unix_fd_list_append(files, (*file)->get(), &error) < 0) {
      reply = webkit_user_message_new(webext::kOpenFileMessage, g_variant_new("(bs)", FALSE, error->message));
    } else {
      reply = webkit_user_message_new_with_fd_list(webext::kOpenFileMessage, g_variant_new("(bs)", TRUE, ""), files);
    }
  } else {
    const std::string text = outcome.failure() ? outcome.failure()->text : "the file was not opened";
    reply = webkit_user_message_new(webext::kOpenFileMessage, g_variant_new("(bs)", FALSE, text.c_str()));
  }
  webkit_user_message_send_reply(message, reply);
}

// The file reader in the page's web process asks for a file: judged exactly like the page's
// read_file, then answered with the opened file itself, so the reader reads what was judged.
gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), webext::kOpenFileMessage) != 0) return FALSE;
  Application::State* state = running_shell();
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!state || view != state->view || !view_is_local(view)) {
    answer_open_file(message, Outcome::fail("calls are accepted only from the application's own page"));
  } else if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
    answer_open_file(message, Outcome::fail("the file reader's request has no path"));
  } else {
    const char* path = nullptr;
    g_variant_get(parameters, "(&s)", &path);
    Request request;
    request.key = "plugin:fs|read_file";
    request.args = {{"path", path}};
    request.wants_file = true;
    g_object_ref(message);  // answered later, from the disk worker's result
    request.respond = [message](const Outcome& outcome) {
      answer_open_file(message, outcome);
      g_object_unref(message);
    };
    dispatch_service_call(std::move(request));
  }
  return TRUE;
}

// The reader's folder: beside the program in the build tree, under the install prefix once installed.
std::string web_extensions_folder() {
  g_autofree char* program = g_file_read_link("/proc/self/exe", nullptr);
  if (!program) return {};
  g_autofree char* folder = g_path_get_dirname(program);
  for (const char* relative : {"web-extensions", VARLO_WEB_EXTENSIONS_FROM_PROGRAM}) {
    g_autofree char* candidate = g_build_filename(folder, relative, nullptr);
    g_autofree char* module = g_build_filename(candidate, webext::kModuleFile, nullptr);
    if (g_file_test(module, G_FILE_TEST_IS_REGULAR)) return candidate;
  }
  return {};
}

bool is_own_uri(const char* uri) { return uri && g_str_has_prefix(uri, kOrigin); }

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  // The view never leaves the application's origin: dropped files and links do not navigate it.
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_own_uri(webkit_uri_request_get_uri(request)))
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
  return TRUE;  // the page has its own menus; the web view's (reload, inspect) would only confuse
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_COMMITTED) startup_step("load-committed");
  report_run_event(RunEventKind::WebviewEvent);
}

void on_view_close(WebKitWebView*, gpointer) {
  // window.close() and the end of an automation session close the window, and with it the app.
  if (Application::State* state = running_shell(); state && state->window)
    gtk_widget_destroy(GTK_WIDGET(state->window));
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  g_printerr("[Varlo] The page's process ended (reason %d); reloading it\n", int(reason));
  // Loaded again as at the start: a reload would not give the start page its content again.
  if (Application::State* state = running_shell()) load_start_page(view, state->context->config.windows.front().url);
}

WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer) {
  Application::State* state = running_shell();
  return state ? state->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, manifest::kProductName);
  if (Application::State* state = running_shell()) {
    const manifest::SemanticVersion& v = state->context->package.version;
    webkit_application_info_set_version(info, guint64(v.major), guint64(v.minor), guint64(v.patch));
  }
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), nullptr);
}

// The page's build settings, and the program's version, which the start-up script needs before any
// call can be made: a copy of the first screen shows the version that wrote it.
std::string page_configuration_script(const Application::State& state) {
  Json config = {{"geocodingBase", build_settings::kGeocodingBase}, {"version", state.context->config.version}};
  return "window.__VARLO_CONFIG__ = Object.freeze(" + config.dump() + ");";
}

// The page's confirmations (window.confirm) come as a GTK message dialog over the window, titled
// with the program's name, rather than as WebKit's own, titled after the page's address. The page
// waits for the answer; the dialog gives it without a nested main loop.
void on_confirmation_destroyed(GtkWidget*, gpointer data) {
  auto* confirmation = static_cast<WebKitScriptDialog*>(data);
  webkit_script_dialog_close(confirmation);  // unanswered (the window closed): not confirmed
  webkit_script_dialog_unref(confirmation);
}

void on_confirmation_response(GtkDialog* message, gint response, gpointer data) {
  webkit_script_dialog_confirm_set_confirmed(static_cast<WebKitScriptDialog*>(data), response == GTK_RESPONSE_OK);
  gtk_widget_destroy(GTK_WIDGET(message));
}

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;  // WebKit's own
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
  GtkWidget* message =
      gtk_message_dialog_new(GTK_IS_WINDOW(toplevel) ? GTK_WINDOW(toplevel) : nullptr,
                             GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), GTK_MESSAGE_QUESTION,
                             GTK_BUTTONS_OK_CANCEL, "%s", webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(message), manifest::kProductName);
  gtk_dialog_set_default_response(GTK_DIALOG(message), GTK_RESPONSE_OK);
  g_signal_connect(message, "response", G_CALLBACK(on_confirmation_response), dialog);
  g_signal_connect(message, "destroy", G_CALLBACK(on_confirmation_destroyed), webkit_script_dialog_ref(dialog));
  gtk_widget_show(message);
  return TRUE;
}

}  // namespace

bool view_is_local(WebKitWebView* view) { return view && is_own_uri(webkit_web_view_get_uri(view)); }

void load_start_page(WebKitWebView* view, const std::string& document) {
  const std::string uri = kOrigin + document;
  auto page = document_for(document.c_str());
  if (!page) {
    webkit_web_view_load_uri(view, uri.c_str());  // answered by the scheme: "not found"
    return;
  }
  // Given with the page's own address, the start page is the same document of the same origin as
  // through the scheme, without the round trip to the scheme's handler before its first frame.
  const std::string html(page->second.begin(), page->second.end());
  webkit_web_view_load_html(view, html.c_str(), uri.c_str());
}

void create_web_context(Application::State& state) {
  // Local storage (the page's preferences) lives under the fixed origin in a persistent store.
  std::string data = user_folder(g_get_user_data_dir()) + "/webkit";
  std::string cache = user_folder(g_get_user_cache_dir()) + "/webkit";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  state.web_context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(state.web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(state.web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  webkit_web_context_register_uri_scheme(state.web_context, kScheme, on_scheme_request, nullptr, nullptr);
  // Without the reader the page reads files through the binary route, only more slowly.
  if (std::string extensions = web_extensions_folder(); !extensions.empty()) {
    webkit_web_context_set_web_extensions_directory(state.web_context, extensions.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(state.web_context, g_variant_new_string(kOrigin));
  } else {
    g_printerr("[Varlo] The file reader (%s) was not found beside the program\n", webext::kModuleFile);
  }
  g_signal_connect(state.web_context, "initialize-web-extensions",
                   G_CALLBACK(+[](WebKitWebContext*, gpointer) { startup_step("web-process-spawn"); }), nullptr);
  if (state.switches.automation) {
    webkit_web_context_set_automation_allowed(state.web_context, TRUE);
    g_signal_connect(state.web_context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
}

WebKitWebView* create_web_view(Application::State& state) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  install_command_channel(content);
  install_first_screen_reports(content);
  std::string script = page_configuration_script(state);
  WebKitUserScript* config = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, config);
  webkit_user_script_unref(config);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.web_context,
                                            "user-content-manager", content, "is-controlled-by-automation",
                                            gboolean(state.switches.automation), nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_user_agent(settings, kUserAgent);
  webkit_settings_set_enable_javascript(settings, !state.context->config.windows.front().javascript_disabled);
  // Compositing costs a third of the start-up time under software rendering and gains nothing here.
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), nullptr);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  return view;
}

}  // namespace shell
