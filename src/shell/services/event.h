// The event service: the page listens to named events and stops listening.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "shell/service.h"

namespace shell {

// The page's listeners by event name, with the ids the page chose.
using Listeners = std::map<std::string, std::set<int64_t>>;

// listen, unlisten and emit; listen and unlisten keep `listeners`, which outlives the table.
void register_event_service(ServiceTable& table, Listeners& listeners);

// The script that hands `event` and its payload to the page's listeners (when it has any yet).
std::string dispatch_script(const std::string& event, const Json& payload);

}  // namespace shell
