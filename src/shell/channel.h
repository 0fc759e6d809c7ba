// The command channel: the page's JSON calls through a script message handler with reply.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

// Registers the "varlo" message handler on the view's content manager and gives the main frame, and
// it alone, window.__varloChannel: post(cmd, args) for JSON calls and fetch(url, init) for the
// binary route. Calls from any other frame are refused.
void install_command_channel(WebKitUserContentManager* content);

// True when a scheme request (the binary route, the image routes) came from the application's own
// page in the main view, through the main frame's window.__varloChannel.
bool from_main_frame(WebKitURISchemeRequest* request);

}  // namespace shell
