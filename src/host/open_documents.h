// Hands files that the system asks the program to open over to the page: the pending file, taken
// once when the page starts, and the "file-open" event for a page that already listens.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/application.h"

namespace app_lib {

// Gets the path in the channel's form (shell/channel_path.h), which JSON can carry.
using EmitFileOpen = std::function<void(const std::string& path)>;

// The run-event callback: logs every event; for open-documents requests hands the first file over.
void handle_run_event(const shell::RunEvent& event, const EmitFileOpen& emit_file_open);

// The command `get_pending_file`: takes the value (the path's bytes) and leaves it empty.
std::optional<std::string> get_pending_file();

// Keeps the file named on the command line as the pending file too, so a page that starts
// listening late still opens it.
void keep_startup_file(const std::string& path);

// True while the file kept by keep_startup_file has not been taken: the startup-argument thread
// emits "file-open" only then, so the page opens that file exactly once.
bool startup_file_untaken(const std::string& path);

// The log's name for a run-event kind.
const char* run_event_name(shell::RunEventKind kind);

}  // namespace app_lib
