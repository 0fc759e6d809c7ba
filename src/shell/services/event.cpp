/*
 * Carries named events from the shell to the page's script listeners. The page's listen and
 * unlisten calls add and remove its ids in a Listeners map that the caller keeps. emit_event,
 * which the page's own emit call also uses, queues an Emission on the default main context. There
 * deliver checks for a running shell with a local view and at least one listener for the event,
 * then runs a dispatch script in the view.
 */
#include "shell/services/event.h"

#include "shell/shell.h"
#include "shell/shell_state.h"

namespace shell {

namespace {
struct Emission {
  std::string event;
  Json payload;
};

// Owning the Emission here frees it on every return, and G_SOURCE_REMOVE makes the source run
// once.
gboolean deliver(gpointer data) {
  std::unique_ptr<Emission> emission(static_cast<Emission*>(data));
  Application::State* state = running_shell();
  // No script runs in a missing view or one showing non-local content.
  if (!state || !state->view || !view_is_local(state->view)) return G_SOURCE_REMOVE;
  auto it = state->listeners.find(emission->event);
  // The ids are not passed to the script. Only whether the event has any listener decides whether
  // the script runs.
  if (it == state->listeners.end() || it->second.empty()) return G_SOURCE_REMOVE;
  const std::string script = dispatch_script(emission->event, emission->payload);
  webkit_web_view_evaluate_javascript(state->view, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

std::optional<std::string> event_name(const Json& args) {
  auto it = args.find("event");
  // An empty name is refused like a missing one.
  if (it == args.end() || !it->is_string() || it->get<std::string>().empty()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<int64_t> listener_id(const Json& args, const char* key) {
  auto it = args.find(key);
  // Only whole numbers count, so an id such as 1.5 is refused.
  if (it == args.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<int64_t>();
}
}  // namespace

std::string dispatch_script(const std::string& event, const Json& payload) {
  // Both are JSON text, so they cannot change what the script does.
  return "window.__varloDispatch && window.__varloDispatch(" + Json(event).dump() + ", " + payload.dump() + ");";
}

void emit_event(const std::string& event, const nlohmann::json& payload) {
  // Delivered on the main thread, to the listeners registered when it gets there.
  g_main_context_invoke(nullptr, deliver, new Emission{event, payload});
}

void register_event_service(ServiceTable& table, Listeners& listeners) {
  table.handlers["plugin:event|listen"] = [&listeners](const Request& request) {
    auto event = event_name(request.args);
    auto id = listener_id(request.args, "handler");
    if (!event || !id) return request.respond(Outcome::fail("listen needs a text \"event\" and a number \"handler\""));
    // A repeated id is kept once. An unlisten of an unknown id still answers ok, leaving an empty
    // set under the name.
    listeners[*event].insert(*id);
    request.respond(Outcome::ok(*id));
  };
  table.handlers["plugin:event|unlisten"] = [&listeners](const Request& request) {
    auto event = event_name(request.args);
    auto id = listener_id(request.args, "eventId");
    if (!event || !id)
      return request.respond(Outcome::fail("unlisten needs a text \"event\" and a number \"eventId\""));
    listeners[*event].erase(*id);
    request.respond(Outcome::ok(nullptr));
  };
  table.handlers["plugin:event|emit"] = [](const Request& request) {
    auto event = event_name(request.args);
    if (!event) return request.respond(Outcome::fail("emit needs a text \"event\""));
    // A missing payload is sent as JSON null.
    emit_event(*event, request.args.value("payload", Json()));
    request.respond(Outcome::ok(nullptr));
  };
}

}  // namespace shell
