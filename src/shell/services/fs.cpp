#include "shell/services/fs.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <glib.h>

#include "files/descriptor.h"
#include "files/safe_replace.h"
#include "shell/access.h"
#include "shell/channel_path.h"
#include "shell/path_pattern.h"
#include "shell/path_preparation.h"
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

// Each operation acts on what it opened with open_prepared: the file or folder that was judged.

Outcome exists_on_disk(const std::string& path, const std::string& shown) {
  if (UniqueFd(open_prepared(path, O_PATH))) return Outcome::ok(true);
  if (errno == ENOENT) return Outcome::ok(false);
  return failure("cannot test", shown, errno);
}

// Each folder is made inside the one opened before it, never through a link.
Outcome make_folder(const std::string& path, const std::string& shown, bool recursive) {
  const std::vector<std::string_view> names = path_components(path);
  UniqueFd folder(open_prepared("/", O_PATH | O_DIRECTORY));
  for (size_t i = 0; folder && i < names.size(); ++i) {
    const std::string name(names[i]);
    const bool last = i + 1 == names.size();
    if ((last || recursive) && mkdirat(folder.get(), name.c_str(), 0777) != 0 && (errno != EEXIST || !recursive))
      return failure("cannot create the folder", shown, errno);
    folder = UniqueFd(openat(folder.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!folder) return failure("cannot create the folder", shown, errno);
  return Outcome::ok(nullptr);
}

std::string child_path(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// What a listed entry is. The type that the listing gives spares a status call for every entry but
// links (and those of file systems that give none).
struct EntryKind {
  bool folder = false;
  bool file = false;
  bool link = false;
};

EntryKind kind_of(int folder, const dirent& entry) {
  if (entry.d_type == DT_DIR) return {.folder = true};
  if (entry.d_type == DT_REG) return {.file = true};
  struct stat st;
  if (entry.d_type == DT_UNKNOWN) {
    if (fstatat(folder, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    if (!S_ISLNK(st.st_mode)) return {.folder = S_ISDIR(st.st_mode), .file = S_ISREG(st.st_mode)};
  } else if (entry.d_type != DT_LNK) {
    return {};  // a FIFO, socket or device
  }
  // A link has the kind of its target; a dangling link is neither file nor folder.
  if (fstatat(folder, entry.d_name, &st, 0) != 0) return {.link = true};
  return {.folder = S_ISDIR(st.st_mode), .file = S_ISREG(st.st_mode), .link = true};
}

const char* json_bool(bool value) { return value ? "true" : "false"; }

// One entry as JSON text, written straight into the listing: ten thousand entries built as JSON
// values first take as long again as reading the folder.
void append_entry(std::string& listing, const std::string& name, EntryKind kind,
                  const std::optional<std::string>& path) {
  if (listing.size() > 1) listing += ',';
  listing += "{\"name\":";
  listing += Json(name).dump();
  listing += ",\"isDirectory\":";
  listing += json_bool(kind.folder);
  listing += ",\"isFile\":";
  listing += json_bool(kind.file);
  listing += ",\"isSymlink\":";
  listing += json_bool(kind.link);
  if (path) {
    listing += ",\"path\":";
    listing += Json(*path).dump();
  }
  listing += '}';
}

Outcome list_folder(const std::string& path, const std::string& shown) {
  const bool named_by_uri = is_uri_form(shown);
  const std::string asked = from_channel_path(shown).value_or(path);
  UniqueFd opened(open_prepared(path, O_RDONLY | O_DIRECTORY));
  std::unique_ptr<DIR, DirCloser> dir(opened ? fdopendir(opened.get()) : nullptr);
  if (!dir) return failure("cannot list", shown, errno);
  (void)opened.release();  // the listing owns it now
  std::string listing = "[";
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string display = display_form(name);
    // Where the page could not name the entry by joining the folder it asked for and the name, the
    // entry carries its path in the channel's form.
    std::optional<std::string> own_path;
    if (named_by_uri || display != name) own_path = to_channel_path(child_path(asked, name));
    append_entry(listing, display, kind_of(dirfd(dir.get()), *entry), own_path);
    errno = 0;
  }
  if (errno != 0) return failure("cannot list", shown, errno);
  listing += ']';
  // Answered as JSON text that the page parses: a large listing built as a script value instead
  // takes ten times as long to reach the page.
  return Outcome::ok(std::move(listing));
}

// Non-blocking open: a FIFO or device is refused instead of hanging the worker.
std::variant<UniqueFd, Outcome> open_regular_file(const std::string& path, const std::string& shown) {
  UniqueFd fd(open_prepared(path, O_RDONLY | O_NONBLOCK | O_NOCTTY));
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

// Written whole or not at all, in the folder that was judged.
Outcome replace_file(const std::string& path, const std::string& shown, const std::vector<uint8_t>& bytes) {
  const size_t slash = path.rfind('/');
  const UniqueFd folder(open_prepared(slash == 0 ? "/" : path.substr(0, slash), O_PATH | O_DIRECTORY));
  if (!folder) return failure("cannot write", shown, errno);
  app_lib::Done written;
  try {
    written = app_lib::replace_in_folder(folder.get(), path.substr(slash + 1), [&bytes](int fd) {
      if (const int err = app_lib::write_all(fd, bytes.data(), bytes.size()))
        throw std::system_error(err, std::generic_category());
    });
  } catch (const std::system_error& e) {
    return failure("cannot write", shown, e.code().value());
  }
  if (written) return Outcome::fail("cannot write " + shown + ": " + written->text);
  return Outcome::ok(nullptr);
}

// The handler of one command: reads its arguments on the main thread, then judges the path and
// does the disk work on the worker.
Handler path_handler(const std::shared_ptr<WorkQueue>& queue, const CheckerSource& checker,
                     const std::function<std::variant<DiskWork, Outcome>(const Request&)>& prepare) {
  return [queue, checker, prepare](Request request) {
    auto path = text_argument(request.args, "path");
    if (auto* error = std::get_if<Outcome>(&path)) return request.respond(std::move(*error));
    auto work = prepare(request);
    if (auto* error = std::get_if<Outcome>(&work)) return request.respond(std::move(*error));
    std::shared_ptr<const AccessChecker> judge = checker();
    if (!judge) return request.respond(Outcome::fail("the file system is not ready"));
    queue->post(
        [judge, grants = request.grants, shown = std::get<std::string>(path), work = std::get<DiskWork>(work)] {
          // A path that is not UTF-8 comes in the channel's URI form; refusals name it as it came.
          const std::optional<std::string> asked = from_channel_path(shown);
          PathDecision decision = asked ? judge->decide_path(*asked, grants) : PathDecision{};
          if (!decision.path) return Outcome::fail("forbidden path: " + shown);
          return work(*decision.path, shown);
        },
        std::move(request.respond));
  };
}

DiskWork fixed(Outcome (*operation)(const std::string&, const std::string&)) { return operation; }

}  // namespace

void add_fs_handlers(ServiceTable& table, std::function<std::shared_ptr<const AccessChecker>()> checker) {
  auto queue = std::make_shared<WorkQueue>("varlo-fs");
  auto add = [&](const char* command, const std::function<std::variant<DiskWork, Outcome>(const Request&)>& prepare) {
    table.handlers[std::string("plugin:fs|") + command] = path_handler(queue, checker, prepare);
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
    return [limit = std::get<std::optional<uint64_t>>(limit).value_or(UINT64_MAX)](
               const std::string& path, const std::string& shown) { return read_file_bytes(path, shown, limit); };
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
  add_fs_handlers(table, [] { return std::shared_ptr<const AccessChecker>(access_checker()); });
}

}  // namespace shell
