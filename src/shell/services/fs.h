// The file-system service: "plugin:fs|exists", "|mkdir", "|read_dir" (answers the listing as JSON
// text), "|read_file" (answers raw bytes, only the first options.maxBytes when given, or the opened
// file when a native caller asks for it), "|write_file" (takes the request body). Each path is
// judged by the access checker and every disk operation runs on one serial worker, so answers keep
// the order of the calls.
#pragma once

#include <functional>
#include <memory>

#include "shell/service.h"

namespace shell {

class AccessChecker;

// Judged by the application context's access checker.
void register_fs_service(ServiceTable& table);

// Judged by the checker that `checker` gives when a call arrives.
void add_fs_handlers(ServiceTable& table, std::function<std::shared_ptr<const AccessChecker>()> checker);

}  // namespace shell
