#include "shell/channel.h"

#include <cstdlib>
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
constexpr const char* kChannelHeader = "X-Varlo-Channel";

// The key that only the main frame holds. The system tells the UI process neither which frame sent
// a script message nor which one made a scheme request, and every frame of the page can reach the
// message handler; so a script given to the top frame alone keeps this key out of reach of any
// other frame's scripts and adds it to each call: a call without it came from another frame.
const std::string& channel_key() {
  static const std::string key = [] {
    unsigned char bytes[16];
    arc4random_buf(bytes, sizeof bytes);
    std::string hex;
    for (unsigned char byte : bytes) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
    return hex;
  }();
  return key;
}

}  // namespace

std::string channel_script() {
  return R"((() => {
  const key = ")" +
         channel_key() + R"(";
  const origin = ")" +
         kOrigin + R"(";
  const handler = window.webkit.messageHandlers.)" +
         kHandlerName + R"(;
  const post = handler.postMessage.bind(handler);
  const send = window.fetch.bind(window);
  const Address = window.URL;
  const location = window.location;
  const refuse = (url) => Promise.reject(new TypeError('the channel fetches only the application\'s own addresses, not ' + url));
  Object.defineProperty(window, '__varloChannel', {
    value: Object.freeze({
      post: (cmd, args) => post({ cmd, args, key }),
      fetch: (url, init) => {
        let address;
        try {
          address = new Address(String(url), location.href).href;
        } catch {
          return refuse('an address that does not parse');
        }
        if (!address.startsWith(origin)) return refuse(address);
        return send(address, { ...init, headers: { ')" +
         kChannelHeader + R"(': key } });
      },
    }),
  });
})();)";
}

namespace {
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
    return_value(value);
  }
  // A text answer becomes a script string as it stands: a folder listing runs to a megabyte, which
  // written as JSON and parsed back would take as long again on the main thread.
  void resolve(const Json& answer) {
    if (!answer.is_string()) return resolve_json(answer.dump());
    if (std::exchange(answered, true)) return;
    const std::string& text = answer.get_ref<const std::string&>();
    g_autoptr(GBytes) bytes = g_bytes_new_static(text.data(), text.size());
    return_value(jsc_value_new_string_from_bytes(js, bytes));
  }
  void return_value(JSCValue* value) {
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
  void reject(const app_lib::Failure& failure) {
    if (std::exchange(answered, true)) return;
    webkit_script_message_reply_return_error_message(reply, rejection_text(failure).c_str());
  }
  void reject(std::string text) { reject(app_lib::failure(std::move(text))); }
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

}  // namespace

std::string rejection_text(const app_lib::Failure& failure) {
  // A library text that is not valid UTF-8 must not make the rejection itself fail.
  return Json{{"code", app_lib::code_name(failure.code)}, {"text", failure.text}}.dump(-1, ' ', false,
                                                                                       Json::error_handler_t::replace);
}

std::optional<PageCall> call_of(JSCValue* message) {
  if (string_property(message, "key") != channel_key()) return std::nullopt;
  return PageCall{string_property(message, "cmd"), json_property(message, "args")};
}

namespace {
// Answers one message from the page, now or later, through `pending`.
void handle_message(JSCValue* message, const std::shared_ptr<PendingReply>& pending) {
  Application::State* state = running_shell();
  // Only the application's own page in the main view may call anything.
  if (!state || !view_is_local(state->view)) {
    pending->reject("calls are accepted only from the application's own page");
    return;
  }
  std::optional<PageCall> call = call_of(message);
  if (!call) {
    pending->reject("calls are accepted only from the main frame");
    return;
  }
  std::string& name = call->command;
  std::string& args = call->args_json;

  if (name.starts_with(kServicePrefix)) {
    Request request;
    request.key = name;
    request.args = Json::parse(args, nullptr, false);
    if (request.args.is_discarded()) request.args = Json::object();
    request.respond = [pending](const Outcome& outcome) {
      if (const app_lib::Failure* failure = outcome.failure())
        pending->reject(*failure);
      else if (const Json* value = outcome.value())
        pending->resolve(*value);
      else
        pending->reject("this service answers bytes only on the binary route");
    };
    dispatch_service_call(std::move(request));
    return;
  }

  CommandMessage command{name, args, [pending](const std::string& json) { pending->resolve_json(json); },
                         [pending](const app_lib::Failure& failure) { pending->reject(failure); }};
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
  const std::string script = channel_script();
  WebKitUserScript* channel = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, channel);
  webkit_user_script_unref(channel);
}

bool from_main_frame(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  Application::State* state = running_shell();
  if (!state || view != state->view || !view_is_local(view)) return false;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* key = headers ? soup_message_headers_get_one(headers, kChannelHeader) : nullptr;
  return key && key == channel_key();
}

void dispatch_service_call(Request request) {
  Application::State* state = running_shell();
  if (!state) {
    request.respond(Outcome::fail("the application is not running"));
    return;
  }
  answer_service_call(std::move(request), *state->access_checker, state->services, view_is_local(state->view));
}

void answer_service_call(Request request, const AccessChecker& checker, const ServiceTable& services, bool own_page) {
  request.grants = checker.matching_grants(request.key, "main", "main", own_page);
  if (request.grants.empty()) {
    request.respond(Outcome::fail("Command " + request.key + " not allowed by ACL"));
    return;
  }
  auto handler = services.handlers.find(request.key);
  if (handler == services.handlers.end()) {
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
