// The application-information service: "plugin:app|name", "|version", "|identifier".
#pragma once

#include "shell/service.h"

namespace shell {
void register_app_service(ServiceTable& table);
}
