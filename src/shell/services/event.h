// The event service: the page listens to named events and stops listening.
#pragma once

#include "shell/service.h"

namespace shell {
void register_event_service(ServiceTable& table);
}
