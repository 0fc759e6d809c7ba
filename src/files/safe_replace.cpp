#include "files/safe_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "files/descriptor.h"

namespace app_lib {

namespace {

constexpr std::string_view kTemporaryPrefix = ".varlo-";
constexpr std::string_view kTemporarySuffix = ".tmp";
constexpr size_t kTemporaryDigits = 12;
// A named temporary file untouched for this long belongs to a write that was cut short.
constexpr time_t kAbandonedAfterSeconds = time_t{10} * 60;

Failure failure(FailureCode code, int err) { return Failure{code, std::strerror(err)}; }

Failure name_taken() { return Failure{FailureCode::CannotWrite, "another file has taken the file's name meanwhile"}; }

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A file larger than the process may write fails with EFBIG, answered as an error, instead of the
// signal ending the whole program.
void ignore_file_size_signal() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

std::string random_temporary_name() {
  char name[32];
  std::snprintf(name, sizeof name, "%.*s%08x%04x%.*s", int(kTemporaryPrefix.size()), kTemporaryPrefix.data(),
                ::arc4random(), ::arc4random() & 0xffff, int(kTemporarySuffix.size()), kTemporarySuffix.data());
  return name;
}

// Unnamed files are linked into the folder through their /proc name.
bool can_name_unnamed_files() { return ::access("/proc/self/fd", X_OK) == 0; }

std::string proc_name(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A temporary file in the destination's folder (so a rename can publish it), unnamed where the file
// system allows; removed when it goes out of scope unless it was published.
struct TempFile {
  int folder_fd = -1;
  std::string name;  // empty while unnamed
  UniqueFd fd;

  TempFile() = default;
  TempFile(TempFile&& other) noexcept
      : folder_fd(other.folder_fd), name(std::exchange(other.name, {})), fd(std::move(other.fd)) {}
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile() {
    if (!name.empty()) ::unlinkat(folder_fd, name.c_str(), 0);
  }
  void published() { name.clear(); }
};

std::optional<TempFile> create_temp_in(int folder_fd, mode_t mode, int& err) {
  TempFile temp;
  temp.folder_fd = folder_fd;
  if (can_name_unnamed_files()) {
    temp.fd.reset(::openat(folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (temp.fd) return temp;
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      err = errno;
      return std::nullopt;
    }
  }
  for (int attempt = 0; attempt < 32; ++attempt) {
    temp.name = random_temporary_name();
    temp.fd.reset(::openat(folder_fd, temp.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (temp.fd) return temp;
    temp.name.clear();  // not ours: nothing to remove
    if (errno != EEXIST) {
      err = errno;
      return std::nullopt;
    }
  }
  err = EEXIST;
  return std::nullopt;
}

// Gives an unnamed temporary file a temporary name, so a rename can then put it in place whole.
int name_temp(TempFile& temp) {
  if (!temp.name.empty()) return 0;
  for (int attempt = 0; attempt < 32; ++attempt) {
    const std::string name = random_temporary_name();
    if (::linkat(AT_FDCWD, proc_name(temp.fd.get()).c_str(), temp.folder_fd, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp.name = name;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Lets `write` fill the file, then flushes it to disk; the descriptor stays open, as an unnamed
// file is reached through it until it is linked.
int write_durably(TempFile& temp, const ContentWriter& write) {
  write(temp.fd.get());
  if (::fsync(temp.fd.get()) != 0) return errno;
  return 0;
}

// close(2) is checked because some file systems report write errors only there.
int close_durably(TempFile& temp) { return temp.fd.close() != 0 ? errno : 0; }

// Flushes the folder after a rename or link, so that the new name survives a crash. The file is in
// place by then, so a failed flush is no failure of the write: the caller could not undo it anyway.
void flush_folder(int folder_fd) {
  // `folder_fd` may be an O_PATH descriptor, which fsync refuses.
  const UniqueFd folder(::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) (void)::fsync(folder.get());
}

// Best effort: extended attributes (tags, ACLs) of the file being replaced.
void copy_extended_attributes(int from_fd, int to_fd) {
  const ssize_t size = ::flistxattr(from_fd, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<size_t>(size));
  const ssize_t got = ::flistxattr(from_fd, names.data(), names.size());
  if (got <= 0) return;
  for (size_t at = 0; at < static_cast<size_t>(got); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    const ssize_t length = ::fgetxattr(from_fd, name, nullptr, 0);
    if (length < 0) continue;
    std::vector<char> value(static_cast<size_t>(length));
    if (::fgetxattr(from_fd, name, value.data(), value.size()) == length)
      (void)::fsetxattr(to_fd, name, value.data(), value.size(), 0);
  }
}

std::optional<FileIdentity> identity_at(int folder_fd, const std::string& name) {
  struct stat st {};
  if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

// Temporary files that a write cut short (the process killed, the machine stopped) left under their
// temporary names.
void remove_abandoned_temporaries(int folder_fd) {
  UniqueFd listing(::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing) return;
  DIR* dir = ::fdopendir(listing.get());
  if (!dir) return;
  listing.release();  // the listing owns it now
  const time_t now = std::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!is_temporary_name(entry->d_name)) continue;
    struct stat st {};
    if (::fstatat(folder_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        now - st.st_mtime >= kAbandonedAfterSeconds)
      (void)::unlinkat(folder_fd, entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace

std::optional<FileIdentity> identity_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

bool is_temporary_name(const std::string& name) {
  const std::string_view text(name);
  if (text.size() != kTemporaryPrefix.size() + kTemporaryDigits + kTemporarySuffix.size()) return false;
  if (!text.starts_with(kTemporaryPrefix) || !text.ends_with(kTemporarySuffix)) return false;
  for (char c : text.substr(kTemporaryPrefix.size(), kTemporaryDigits))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

Done replace_in_folder(int folder_fd, const std::string& name, const ContentWriter& write,
                       std::optional<FileIdentity> expected) {
  ignore_file_size_signal();
  struct stat original {};
  const bool exists = ::fstatat(folder_fd, name.c_str(), &original, AT_SYMLINK_NOFOLLOW) == 0;
  if (expected && (!exists || FileIdentity{original.st_dev, original.st_ino} != *expected)) return name_taken();

  // The new contents arrive through a new file, which only the folder's permissions govern; a file
  // that may not be written (read-only, on a read-only mount) must still stay as it is.
  UniqueFd current;
  if (exists) {
    current.reset(::openat(folder_fd, name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
    if (!current) return failure(FailureCode::CannotCreate, errno);
  }

  int err = 0;
  std::optional<TempFile> temp = create_temp_in(folder_fd, exists ? 0600 : 0666, err);
  if (!temp) return failure(FailureCode::CannotCreate, err);
  if (exists) {
    if (original.st_uid != ::geteuid() || original.st_gid != ::getegid())
      (void)::fchown(temp->fd.get(), original.st_uid, original.st_gid);
    copy_extended_attributes(current.get(), temp->fd.get());
    if (::fchmod(temp->fd.get(), original.st_mode & 07777) != 0) return failure(FailureCode::CannotWrite, errno);
  }
  if (int write_err = write_durably(*temp, write)) return failure(FailureCode::CannotWrite, write_err);
  if (int name_err = name_temp(*temp)) return failure(FailureCode::CannotWrite, name_err);
  if (int close_err = close_durably(*temp)) return failure(FailureCode::CannotWrite, close_err);
  // Checked once more just before the file takes the name, on the folder held open since the start.
  if (expected && identity_at(folder_fd, name) != expected) return name_taken();
  // The contents are on disk before the rename, and the folder is flushed after it.
  if (::renameat(folder_fd, temp->name.c_str(), folder_fd, name.c_str()) != 0)
    return failure(FailureCode::CannotWrite, errno);
  temp->published();
  flush_folder(folder_fd);
  return std::nullopt;
}

Done replace_file_contents(const std::string& path, const ContentWriter& write, std::optional<FileIdentity> expected) {
  // Through a symbolic link, the link's target is the file whose contents change; the link stays.
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  const UniqueFd folder(::open(folder_of(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return failure(FailureCode::CannotCreate, errno);
  remove_abandoned_temporaries(folder.get());
  return replace_in_folder(folder.get(), name_of(target), write, expected);
}

Done create_new_file(const std::string& path, const ContentWriter& write) {
  ignore_file_size_signal();
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) return failure(FailureCode::CannotCreate, EEXIST);

  const UniqueFd folder(::open(folder_of(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return failure(FailureCode::CannotCreate, errno);
  remove_abandoned_temporaries(folder.get());
  const std::string name = name_of(path);
  int err = 0;
  std::optional<TempFile> temp = create_temp_in(folder.get(), 0666, err);
  if (!temp) return failure(FailureCode::CannotCreate, err);
  if (int write_err = write_durably(*temp, write)) return failure(FailureCode::CannotWrite, write_err);

  if (int name_err = name_temp(*temp)) return failure(FailureCode::CannotWrite, name_err);
  if (int close_err = close_durably(*temp)) return failure(FailureCode::CannotWrite, close_err);

  // Publish without ever replacing a file that appeared meanwhile. Where the file system cannot
  // rename that way, a hard link does the same; the temporary name is then removed.
  if (::renameat2(folder.get(), temp->name.c_str(), folder.get(), name.c_str(), RENAME_NOREPLACE) == 0) {
    temp->published();
    // NOLINTNEXTLINE(bugprone-branch-clone): the link is tried only when renameat2 is unsupported
  } else if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return failure(FailureCode::CannotCreate, errno);
  } else if (::linkat(folder.get(), temp->name.c_str(), folder.get(), name.c_str(), 0) != 0) {
    return failure(FailureCode::CannotCreate, errno);
  }
  flush_folder(folder.get());
  return std::nullopt;
}

}  // namespace app_lib
