#include "files/safe_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "files/descriptor.h"

namespace app_lib {

namespace {

WriteFailure failure(WriteFailure::Stage stage, int err) { return WriteFailure{stage, std::strerror(err)}; }

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A temporary file that is removed when it goes out of scope, unless it was given its final name.
struct TempFile {
  std::string path;
  UniqueFd fd;

  TempFile() = default;
  TempFile(TempFile&& other) noexcept : path(std::exchange(other.path, {})), fd(std::move(other.fd)) {}
  TempFile& operator=(TempFile&&) = delete;
  ~TempFile() {
    if (!path.empty()) ::unlink(path.c_str());
  }
  void published() { path.clear(); }
};

// Creates an unused, hidden name in `folder`, so the file lies on the same file system as the
// destination and a rename can publish it.
std::optional<TempFile> create_temp_in(const std::string& folder, mode_t mode, int& err) {
  for (int attempt = 0; attempt < 32; ++attempt) {
    char name[32];
    std::snprintf(name, sizeof name, "/.varlo-%08x%04x.tmp", ::arc4random(), ::arc4random() & 0xffff);
    TempFile temp;
    temp.path = folder + name;
    temp.fd.reset(::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (temp.fd) return temp;
    temp.path.clear();  // not ours: nothing to remove
    if (errno != EEXIST) {
      err = errno;
      return std::nullopt;
    }
  }
  err = EEXIST;
  return std::nullopt;
}

// Lets `write` fill the file, then flushes it to disk and closes it; close(2) is checked because some
// file systems report write errors only there.
int write_durably(TempFile& temp, const ContentWriter& write) {
  write(temp.fd.get());
  if (::fsync(temp.fd.get()) != 0) return errno;
  if (temp.fd.close() != 0) return errno;
  return 0;
}

// Best effort: extended attributes (tags, ACLs) of the file being replaced.
void copy_extended_attributes(const std::string& from, int to_fd) {
  const ssize_t size = ::listxattr(from.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<size_t>(size));
  const ssize_t got = ::listxattr(from.c_str(), names.data(), names.size());
  if (got <= 0) return;
  for (size_t at = 0; at < static_cast<size_t>(got); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    const ssize_t length = ::getxattr(from.c_str(), name, nullptr, 0);
    if (length < 0) continue;
    std::vector<char> value(static_cast<size_t>(length));
    if (::getxattr(from.c_str(), name, value.data(), value.size()) == length)
      (void)::fsetxattr(to_fd, name, value.data(), value.size(), 0);
  }
}

}  // namespace

std::optional<WriteFailure> replace_file_contents(const std::string& path, const ContentWriter& write) {
  // Through a symbolic link, the link's target is the file whose contents change; the link stays.
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat original {};
  const bool exists = ::stat(target.c_str(), &original) == 0;

  // The new contents arrive through a new file, which only the folder's permissions govern; a file
  // that may not be written (read-only, on a read-only mount) must still stay as it is.
  if (exists && !UniqueFd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)))
    return failure(WriteFailure::Stage::Create, errno);

  int err = 0;
  std::optional<TempFile> temp = create_temp_in(folder_of(target), exists ? 0600 : 0666, err);
  if (!temp) return failure(WriteFailure::Stage::Create, err);
  if (exists) {
    if (original.st_uid != ::geteuid() || original.st_gid != ::getegid())
      (void)::fchown(temp->fd.get(), original.st_uid, original.st_gid);
    copy_extended_attributes(target, temp->fd.get());
    if (::fchmod(temp->fd.get(), original.st_mode & 07777) != 0) return failure(WriteFailure::Stage::Write, errno);
  }
  if (int write_err = write_durably(*temp, write)) return failure(WriteFailure::Stage::Write, write_err);
  // The contents are on disk before the rename; the folder is not flushed after it, as a crash
  // before the system does so leaves the old or the new file whole, never neither.
  if (::rename(temp->path.c_str(), target.c_str()) != 0) return failure(WriteFailure::Stage::Write, errno);
  temp->published();
  return std::nullopt;
}

std::optional<WriteFailure> create_new_file(const std::string& path, const ContentWriter& write) {
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) return failure(WriteFailure::Stage::Create, EEXIST);

  const std::string folder = folder_of(path);
  int err = 0;
  std::optional<TempFile> temp = create_temp_in(folder, 0666, err);
  if (!temp) return failure(WriteFailure::Stage::Create, err);
  if (int write_err = write_durably(*temp, write)) return failure(WriteFailure::Stage::Write, write_err);

  // Publish without ever replacing a file that appeared meanwhile. Where the file system cannot
  // rename that way, a hard link does the same; the temporary name is then removed.
  if (::renameat2(AT_FDCWD, temp->path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    temp->published();
  } else if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return failure(WriteFailure::Stage::Create, errno);
  } else if (::link(temp->path.c_str(), path.c_str()) != 0) {
    return failure(WriteFailure::Stage::Create, errno);
  }
  return std::nullopt;
}

}  // namespace app_lib
