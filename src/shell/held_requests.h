// Activations and files that later launches hand over between the moment the executable has
// registered the application and the moment the core has connected its handlers (the main loop
// runs meanwhile, while the core loads): kept, then given to the core's handlers in their order.
#pragma once

#include <string>
#include <vector>

#include <gio/gio.h>

namespace shell {

struct HeldRequests {
  struct Request {
    bool open = false;              // an activation otherwise
    std::vector<std::string> uris;  // the files opened, as URIs
  };
  GApplication* app = nullptr;
  gulong activate_handler = 0;
  gulong open_handler = 0;
  std::vector<Request> requests;
};

// Starts keeping `app`'s activations and opened files in `held`, which outlives the hold.
void hold_requests(GApplication* app, HeldRequests& held);

// Stops keeping them, and from the main loop (after the activation that starts it) hands those
// kept to the handlers connected by then.
void release_requests(HeldRequests& held);

}  // namespace shell
