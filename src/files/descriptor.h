// File descriptors: an owned descriptor closed when it goes out of scope, a complete write, a
// complete read, and the whole of a small file of the program's own.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace app_lib {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

  // Hands the descriptor over to a new owner (fdopendir, for one).
  int release() { return std::exchange(fd_, -1); }

  // Closes now and reports close(2)'s result, for writers that must know the data reached the file.
  int close() { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_ = -1;
};

// Writes all `size` bytes, resuming after interruptions and short writes; 0 or the errno value.
inline int write_all(int fd, const void* data, size_t size) {
  const char* bytes = static_cast<const char*>(data);
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Reads up to `size` bytes, resuming after interruptions and short reads, until the end of the
// file; the bytes read, or -1 with errno set.
inline ssize_t read_all(int fd, void* data, size_t size) {
  char* bytes = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// The largest file the program reads back from its own state at start (its layout, its first screen).
inline constexpr size_t kLongestStateFile = size_t{64} * 1024;

// The whole of the file at `path`, when it is a regular file of at most `limit` bytes; none when it
// is missing, a link, anything but a regular file (a FIFO would hold the reader, a device never
// ends), larger, or changed while it was read: the caller goes on as if it were absent. Opened
// without following links and without blocking, so no file can hold or flood the start.
inline std::optional<std::string> read_small_file(const std::string& path, size_t limit = kLongestStateFile) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat file {};
  if (!fd || ::fstat(fd.get(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_size < 0 ||
      static_cast<size_t>(file.st_size) > limit)
    return std::nullopt;
  // One byte more than its size: a file that grew meanwhile is told from a complete one.
  std::string text(static_cast<size_t>(file.st_size) + 1, '\0');
  if (read_all(fd.get(), text.data(), text.size()) != file.st_size) return std::nullopt;
  text.pop_back();
  return text;
}

}  // namespace app_lib
