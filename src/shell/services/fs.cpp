#include "shell/services/fs.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "manifest/context.h"
#include "shell/access.h"
#include "shell/services/arguments.h"
#include "shell/shell.h"
#include "shell/work_queue.h"

namespace shell {

namespace {

using CheckerSource = std::function<std::shared_ptr<const AccessChecker>()>;

// Runs on the disk worker with the prepared path; `shown` is the path as the page gave it.
using DiskWork = std::function<Outcome(const std::string& path, const std::string& shown)>;

Outcome failure(const char* what, const std::string& shown, int error) {
  return Outcome::fail(std::string(what) + " " + shown + ": " + g_strerror(error));
}

using app_lib::UniqueFd;

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

Outcome exists_on_disk(const std::string& path, const std::string& shown) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return Outcome::ok(true);
  if (errno == ENOENT || errno == ENOTDIR) return Outcome::ok(false);
  return failure("cannot test", shown, errno);
}

Outcome make_folder(const std::string& path, const std::string& shown, bool recursive) {
  const int status = recursive ? g_mkdir_with_parents(path.c_str(), 0777) : mkdir(path.c_str(), 0777);
  if (status != 0) return failure("cannot create the folder", shown, errno);
  return Outcome::ok(nullptr);
}

Outcome list_folder(const std::string& path, const std::string& shown) {
  std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
  if (!dir) return failure("cannot list", shown, errno);
  Json entries = Json::array();
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    // A name that is not UTF-8 cannot travel as JSON text, so the page could not name it back.
    if (name == "." || name == ".." || !g_utf8_validate(name.data(), gssize(name.size()), nullptr)) continue;
    struct stat own, target;
    const bool known = fstatat(dirfd(dir.get()), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0;
    const bool link = known && S_ISLNK(own.st_mode);
    // A link has the kind of its target; a dangling link is neither file nor folder.
    const bool resolved = link ? fstatat(dirfd(dir.get()), name.c_str(), &target, 0) == 0 : known;
    const mode_t mode = link ? target.st_mode : own.st_mode;
    entries.push_back({{"name", name},
                       {"isDirectory", resolved && S_ISDIR(mode)},
                       {"isFile", resolved && S_ISREG(mode)},
                       {"isSymlink", link}});
    errno = 0;
  }
  if (errno != 0) return failure("cannot list", shown, errno);
  // Answered as JSON text that the page parses: a large listing built as a script value instead
  // takes ten times as long to reach the page.
  return Outcome::ok(entries.dump());
}

// Non-blocking open: a FIFO or device is refused instead of hanging the worker.
std::variant<UniqueFd, Outcome> open_regular_file(const std::string& path, const std::string& shown) {
  UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return failure("cannot read", shown, errno);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return failure("cannot read", shown, errno);
  if (!S_ISREG(st.st_mode)) return Outcome::fail("cannot read " + shown + ": not a regular file");
  return fd;
}

// The file's bytes from its start, at most `limit` of them.
Outcome read_file_bytes(const std::string& path, const std::string& shown, uint64_t limit) {
  auto opened = open_regular_file(path, shown);
  if (auto* error = std::get_if<Outcome>(&opened)) return std::move(*error);
  const UniqueFd& fd = std::get<UniqueFd>(opened);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return failure("cannot read", shown, errno);
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(std::min<uint64_t>(uint64_t(st.st_size), limit)));
  uint8_t chunk[1 << 16];
  while (bytes.size() < limit) {
    // Read straight into the answer while the size holds; the file may still grow or shrink.
    const uint64_t left = limit - bytes.size();
    const size_t room = size_t(std::min<uint64_t>(bytes.capacity() - bytes.size(), left));
    ssize_t n;
    if (room > 0) {
      const size_t at = bytes.size();
      bytes.resize(at + room);
      n = read(fd.get(), bytes.data() + at, room);
      bytes.resize(at + size_t(n > 0 ? n : 0));
    } else {
      n = read(fd.get(), chunk, size_t(std::min<uint64_t>(left, sizeof chunk)));
      if (n > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure("cannot read", shown, errno);
    }
  }
  return Outcome::raw(std::move(bytes));
}

bool write_all(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  errno = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Written whole or not at all: a temporary file beside the target, flushed, then renamed over it.
Outcome replace_file(const std::string& path, const std::string& shown, const std::vector<uint8_t>& bytes) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = path.substr(slash + 1);
  struct stat existing;
  const bool replaces = stat(path.c_str(), &existing) == 0;
  if (replaces && S_ISDIR(existing.st_mode)) return failure("cannot write", shown, EISDIR);

  std::string temporary;
  int raw_fd = -1;
  for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
    temporary = folder + (folder == "/" ? "" : "/") + "." + name + ".tmp-" + std::to_string(g_random_int());
    raw_fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);  // mode as umask allows
    if (raw_fd < 0 && errno != EEXIST) break;
  }
  if (raw_fd < 0) return failure("cannot write", shown, errno);
  UniqueFd fd(raw_fd);
  int error = 0;
  if (!write_all(fd.get(), bytes)) error = errno ? errno : EIO;
  else if (replaces && fchmod(fd.get(), existing.st_mode & 07777) != 0) error = errno;
  else if (fsync(fd.get()) != 0) error = errno;
  if (fd.close() != 0 && !error) error = errno;
  if (!error && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    unlink(temporary.c_str());
    return failure("cannot write", shown, error);
  }
  // The rename itself survives a crash once the folder is flushed.
  UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) fsync(dir.get());
  return Outcome::ok(nullptr);
}

// The handler of one command: reads its arguments on the main thread, then judges the path and
// does the disk work on the worker.
Handler path_handler(std::shared_ptr<WorkQueue> queue, CheckerSource checker,
                     std::function<std::variant<DiskWork, Outcome>(const Request&)> prepare) {
  return [queue, checker, prepare](Request request) {
    auto path = text_argument(request.args, "path");
    if (auto* error = std::get_if<Outcome>(&path)) return request.respond(std::move(*error));
    auto work = prepare(request);
    if (auto* error = std::get_if<Outcome>(&work)) return request.respond(std::move(*error));
    std::shared_ptr<const AccessChecker> judge = checker();
    if (!judge) return request.respond(Outcome::fail("the file system is not ready"));
    queue->post(
        [judge, grants = request.grants, shown = std::get<std::string>(path), work = std::get<DiskWork>(work)] {
          PathDecision decision = judge->decide_path(shown, grants);
          if (decision.error) return Outcome::fail(*decision.error);
          return work(*decision.path, shown);
        },
        std::move(request.respond));
  };
}

DiskWork fixed(Outcome (*operation)(const std::string&, const std::string&)) { return operation; }

}  // namespace

void add_fs_handlers(ServiceTable& table, std::function<std::shared_ptr<const AccessChecker>()> checker) {
  auto queue = std::make_shared<WorkQueue>("varlo-fs");
  auto add = [&](const char* command, std::function<std::variant<DiskWork, Outcome>(const Request&)> prepare) {
    table.handlers[std::string("plugin:fs|") + command] = path_handler(queue, checker, std::move(prepare));
  };
  add("exists", [](const Request&) { return fixed(exists_on_disk); });
  add("read_dir", [](const Request&) { return fixed(list_folder); });
  add("read_file", [](const Request& request) -> std::variant<DiskWork, Outcome> {
    if (request.wants_file) {
      return [](const std::string& path, const std::string& shown) {
        auto opened = open_regular_file(path, shown);
        if (auto* error = std::get_if<Outcome>(&opened)) return std::move(*error);
        return Outcome::opened(std::move(std::get<UniqueFd>(opened)));
      };
    }
    // options.maxBytes: only the file's head, for readers of metadata.
    auto options = object_argument(request.args, "options");
    if (auto* error = std::get_if<Outcome>(&options)) return std::move(*error);
    auto limit = count_argument(std::get<Json>(options), "maxBytes");
    if (auto* error = std::get_if<Outcome>(&limit)) return std::move(*error);
    return [limit = std::get<std::optional<uint64_t>>(limit).value_or(UINT64_MAX)](const std::string& path,
                                                                                   const std::string& shown) {
      return read_file_bytes(path, shown, limit);
    };
  });
  add("mkdir", [](const Request& request) -> std::variant<DiskWork, Outcome> {
    auto options = object_argument(request.args, "options");
    if (auto* error = std::get_if<Outcome>(&options)) return std::move(*error);
    auto recursive = flag_argument(std::get<Json>(options), "recursive", false);
    if (auto* error = std::get_if<Outcome>(&recursive)) return std::move(*error);
    return [recursive = std::get<bool>(recursive)](const std::string& path, const std::string& shown) {
      return make_folder(path, shown, recursive);
    };
  });
  add("write_file", [](const Request& request) -> std::variant<DiskWork, Outcome> {
    // The bytes come as the request body; a JSON copy of them would be silently ignored.
    if (request.args.is_object() && request.args.contains("data"))
      return Outcome::fail("write_file takes its bytes as the request body of the binary route");
    return [bytes = request.body](const std::string& path, const std::string& shown) {
      return replace_file(path, shown, bytes);
    };
  });
}

void register_fs_service(ServiceTable& table) {
  add_fs_handlers(table, [] { return std::shared_ptr<const AccessChecker>(context().access_checker); });
}

}  // namespace shell
