// The append-only debug log in /tmp: one record per call, every failure ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app_lib {

inline constexpr const char* kDebugLogPath = "/tmp/varlo-debug.log";

// The tag word of lines relayed for the interface: "[Varlo UI] ".
inline constexpr const char* kInterfaceTag = "UI";

// Where records go; tests point it at a file of their own.
void set_debug_log_path(std::string path);

// Appends the lines (each followed by a line feed) in one opening of the log. The file is opened
// without following links, never blocks, and is used only when it is a regular file of this user;
// a new file gets mode 0600. Returns whether it was opened.
bool append_debug_lines(const std::vector<std::string>& lines);
bool append_debug_line(std::string_view line);

// The command `log_debug`: "[Varlo UI] " and the message unchanged.
void log_debug(const std::string& message);

}  // namespace app_lib
