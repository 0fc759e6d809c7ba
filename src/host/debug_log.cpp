/*
 * Appends lines to a debug log whose path sits in a function-local static, kDebugLogPath until
 * set_debug_log_path replaces it; each append opens, checks, writes and closes the file anew.
 */
#include "host/debug_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/descriptor.h"

namespace app_lib {

namespace {
std::string& log_path() {
  static std::string path = kDebugLogPath;
  return path;
}
}  // namespace

void set_debug_log_path(std::string path) { log_path() = std::move(path); }

bool append_debug_lines(const std::vector<std::string>& lines) {
  const UniqueFd fd(
      ::open(log_path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (!fd) return false;
  struct stat st {};
  // A file that is not regular or belongs to another user is refused, and UniqueFd still closes
  // it.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  for (const std::string& line : lines) {
    const std::string text = line + "\n";
    (void)write_all(fd.get(), text.data(), text.size());  // a failed line is dropped
  }
  return true;
}

bool append_debug_line(std::string_view line) { return append_debug_lines({std::string(line)}); }

void log_debug(const std::string& message) {
  append_debug_line(std::string("[Varlo ") + kInterfaceTag + "] " + message);
}

}  // namespace app_lib
