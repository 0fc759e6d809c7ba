#include "shell/channel.h"

#include <exception>
#include <memory>
#include <string>
#include <utility>

#include "shell/access.h"
#include "shell/shell.h"
#include "shell/shell_state.h"

namespace shell {

namespace {
constexpr const char* kHandlerName = "varlo";
constexpr std::string_view kServicePrefix = "plugin:";

// Holds the reply until the answer comes; answers exactly once: a command that answers and then
// fails, or answers twice, leaves the first answer standing.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
  bool answered = false;

  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), js(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(js);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void resolve_json(const std::string& json) {
    if (std::exchange(answered, true)) return;
    JSCValue* value = jsc_value_new_from_json(js, json.c_str());
    if (!value) value = jsc_value_new_null(js);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
  void reject(const std::string& error) {
    if (std::exchange(answered, true)) return;
    webkit_script_message_reply_return_error_message(reply, error.c_str());
  }
};

std::string string_property(JSCValue* object, const char* name) {
  std::string out;
  if (!jsc_value_is_object(object)) return out;
  JSCValue* value = jsc_value_object_get_property(object, name);
  if (jsc_value_is_string(value)) {
    gchar* text = jsc_value_to_string(value);
    out = text;
    g_free(text);
  }
  g_object_unref(value);
  return out;
}

std::string json_property(JSCValue* object, const char* name) {
  std::string out = "{}";
  if (!jsc_value_is_object(object)) return out;
  JSCValue* value = jsc_value_object_get_property(object, name);
  if (jsc_value_is_object(value)) {
    if (gchar* json = jsc_value_to_json(value, 0)) {
      out = json;
      g_free(json);
    }
  }
  g_object_unref(value);
  return out;
}

// Answers one message from the page, now or later, through `pending`.
void handle_message(JSCValue* message, const std::shared_ptr<PendingReply>& pending) {
  Application::State* state = running_shell();
  // Only the application's own page in the main view may call anything.
  if (!state || !view_is_local(state->view)) {
    pending->reject("calls are accepted only from the application's own page");
    return;
  }
  std::string name = string_property(message, "cmd");
  std::string args = json_property(message, "args");

  if (name.starts_with(kServicePrefix)) {
    Request request;
    request.key = name;
    request.args = Json::parse(args, nullptr, false);
    if (request.args.is_discarded()) request.args = Json::object();
    request.respond = [pending](Outcome outcome) {
      if (outcome.error) pending->reject(*outcome.error);
      else if (outcome.value) pending->resolve_json(outcome.value->dump());
      else pending->reject("this service answers bytes only on the binary route");
    };
    dispatch_service_call(std::move(request));
    return;
  }

  CommandMessage command{name, args, [pending](std::string json) { pending->resolve_json(json); },
                         [pending](std::string error) { pending->reject(error); }};
  if (!state->command_handler || !state->command_handler(command)) pending->reject("Command " + name + " not found");
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
  // A failure becomes the call's error (unless it was answered already), never an exception in GTK.
  try {
    handle_message(message, pending);
  } catch (const std::exception& e) {
    pending->reject(e.what());
  } catch (...) {
    pending->reject("internal error");
  }
  return TRUE;
}
}  // namespace

void install_command_channel(WebKitUserContentManager* content) {
  g_signal_connect(content, "script-message-with-reply-received::varlo", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
}

void dispatch_service_call(Request request) {
  Application::State* state = running_shell();
  if (!state) {
    request.respond(Outcome::fail("the application is not running"));
    return;
  }
  const AccessChecker& checker = *state->context->access_checker;
  request.grants = checker.matching_grants(request.key, "main", "main", view_is_local(state->view));
  if (request.grants.empty()) {
    request.respond(Outcome::fail("Command " + request.key + " not allowed by ACL"));
    return;
  }
  auto handler = state->services.handlers.find(request.key);
  if (handler == state->services.handlers.end()) {
    request.respond(Outcome::fail(request.key + " is not supported by this program"));
    return;
  }
  // Answered exactly once, even when a handler fails with an exception.
  auto answered = std::make_shared<bool>(false);
  Respond respond = [answered, inner = std::move(request.respond)](Outcome outcome) {
    if (std::exchange(*answered, true)) return;
    inner(std::move(outcome));
  };
  request.respond = respond;
  try {
    handler->second(std::move(request));
  } catch (const std::exception& e) {
    respond(Outcome::fail(e.what()));
  } catch (...) {
    respond(Outcome::fail("internal error"));
  }
}

}  // namespace shell
