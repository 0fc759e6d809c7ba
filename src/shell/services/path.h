// The standard-folder service: "plugin:path|resolve_directory" for the folders the page uses.
#pragma once

#include <optional>
#include <string>

#include "shell/service.h"

namespace shell {

void register_path_service(ServiceTable& table);

// "home", "desktop", "document", "picture", "download" or "cache"; nullopt for any other name.
std::optional<std::string> standard_folder(const std::string& name);

}  // namespace shell
