// The process service: "plugin:process|restart" and "plugin:process|exit".
#pragma once

#include "shell/service.h"

namespace shell {
void register_process_service(ServiceTable& table);
}
