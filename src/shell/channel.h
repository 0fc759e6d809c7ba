// The command channel: the page's JSON calls through a script message handler with reply.
#pragma once

#include <webkit2/webkit2.h>

namespace shell {

// Registers the "varlo" message handler on the view's content manager.
void install_command_channel(WebKitUserContentManager* content);

}  // namespace shell
