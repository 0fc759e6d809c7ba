// The dialog service: "plugin:dialog|open", the native dialog for opening files or a folder. A
// picked path is allowed for every file-system call from then on.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/service.h"

namespace shell {

class AccessChecker;

void register_dialog_service(ServiceTable& table);

// Picks are added to the allow set of the checker that `checker` gives.
void add_dialog_handlers(ServiceTable& table, const std::function<std::shared_ptr<AccessChecker>()>& checker);

// A file-chooser pattern that matches `extension` after a "." in any letter case: "jpg" gives
// "*.[jJ][pP][gG]".
std::string extension_pattern(const std::string& extension);

}  // namespace shell
