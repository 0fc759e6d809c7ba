#include "host/debug_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace app_lib {

namespace {
std::string& log_path() {
  static std::string path = kDebugLogPath;
  return path;
}

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a failed line is dropped
    text.remove_prefix(static_cast<size_t>(n));
  }
}
}  // namespace

void set_debug_log_path(std::string path) { log_path() = std::move(path); }
const std::string& debug_log_path() { return log_path(); }

bool append_debug_lines(const std::vector<std::string>& lines) {
  int fd = ::open(log_path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return false;
  }
  for (const std::string& line : lines) write_all(fd, line + "\n");
  ::close(fd);
  return true;
}

bool append_debug_line(std::string_view line) { return append_debug_lines({std::string(line)}); }

void log_debug(const std::string& message) {
  append_debug_line(std::string("[Varlo ") + kInterfaceTag + "] " + message);
}

}  // namespace app_lib
