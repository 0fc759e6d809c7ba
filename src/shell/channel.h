// The command channel: the page's JSON calls through a script message handler with reply.
#pragma once

#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "files/failure.h"
#include "shell/service.h"

namespace shell {

class AccessChecker;

// Registers the "varlo" message handler on the view's content manager and gives the main frame, and
// it alone, window.__varloChannel: post(cmd, args) for JSON calls and fetch(url, init) for the
// binary route. Calls from any other frame are refused.
void install_command_channel(WebKitUserContentManager* content);

// True when a scheme request (the binary route, the image routes) came from the application's own
// page in the main view, through the main frame's window.__varloChannel.
bool from_main_frame(WebKitURISchemeRequest* request);

// The script given to the main frame alone: window.__varloChannel, whose calls carry the main
// frame's key; neither it nor the functions that it captured can be replaced by the page afterwards.
// Its fetch sends the key only to the application's own origin: the address is read once, and what
// was read is what is fetched.
std::string channel_script();

// A JSON call of the page: its command and its argument object as JSON text ("{}" when it is none).
struct PageCall {
  std::string command;
  std::string args_json;
};

// The call that a message of the page makes, or nothing when it does not carry the main frame's key
// as a text (it came from another frame).
std::optional<PageCall> call_of(JSCValue* message);

// The error message that a failed call's promise is rejected with: the JSON object {code, text} of
// its failure, which the page's channel turns back into an error of that message and code.
std::string rejection_text(const app_lib::Failure& failure);

// Runs one service call: refused unless the policy of `checker` grants its key to the main window
// of the application's own page (`own_page`), then handed to its handler in `services` and answered
// exactly once, even when the handler fails.
void answer_service_call(Request request, const AccessChecker& checker, const ServiceTable& services, bool own_page);

}  // namespace shell
