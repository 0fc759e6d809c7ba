/*
 * Logs every run event and, for an open-documents request, takes the first URL, keeps it only if
 * it is a file URL whose path decodes, stores that path as the pending file and emits it to the
 * page. The pending file is one mutex-guarded optional shared by store_pending_file,
 * get_pending_file, which takes and empties it, and startup_file_untaken, which checks whether it
 * still holds a given path.
 */
#include "host/open_documents.h"

#include <mutex>

#include "host/debug_log.h"
#include "host/percent_decode.h"
#include "shell/channel_path.h"

namespace app_lib {

namespace {
struct PendingFile {
  std::mutex mutex;
  std::optional<std::string> value;
};

PendingFile& pending_file() {
  static PendingFile pending;
  return pending;
}

// `log_prefix` says where the file came from: the log keeps the open-documents line for those events.
void store_pending_file(const std::string& path, const char* log_prefix) {
  PendingFile& pending = pending_file();
  std::lock_guard lock(pending.mutex);
  // A later store replaces an earlier path that was not taken, so only the latest file is kept.
  pending.value = path;
  append_debug_line(log_prefix + path);
}
}  // namespace

const char* run_event_name(shell::RunEventKind kind) {
  switch (kind) {
    case shell::RunEventKind::Exit: return "Exit";
    case shell::RunEventKind::ExitRequested: return "ExitRequested";
    case shell::RunEventKind::WindowEvent: return "WindowEvent";
    case shell::RunEventKind::WebviewEvent: return "WebviewEvent";
    case shell::RunEventKind::Ready: return "Ready";
    case shell::RunEventKind::OpenDocuments: return "Opened";
    case shell::RunEventKind::Reopen: return "Reopen";
  }
  return "Unknown";
}

void handle_run_event(const shell::RunEvent& event, const EmitFileOpen& emit_file_open) {
  append_debug_line(std::string("[Varlo] Event: ") + run_event_name(event.kind));
  if (event.kind != shell::RunEventKind::OpenDocuments) return;

  // The count and all URLs are written in one opening of the log; only the first URL is handled
  // after that.
  std::vector<std::string> lines{"[Varlo] Opened event with " + std::to_string(event.urls.size()) + " URLs"};
  for (const std::string& url : event.urls) lines.push_back("[Varlo] URL: " + url);
  append_debug_lines(lines);
  if (event.urls.empty()) return;

  const std::string& url = event.urls.front();
  append_debug_line("[Varlo] Processing URL: " + url);
  static constexpr std::string_view kFileScheme = "file://";
  if (url.size() < kFileScheme.size() || url.compare(0, kFileScheme.size(), kFileScheme) != 0) return;
  auto path = percent_decode(std::string_view(url).substr(kFileScheme.size()));
  // A path whose escapes produce a NUL byte is dropped without being stored or emitted.
  if (!path) return;
  append_debug_line("[Varlo] Decoded path: " + *path);
  store_pending_file(*path, "[Varlo] Stored pending file: ");
  emit_file_open(shell::to_channel_path(*path));
}

std::optional<std::string> get_pending_file() {
  PendingFile& pending = pending_file();
  std::lock_guard lock(pending.mutex);
  // Moving and then resetting leaves the slot empty, so a second call answers nothing until
  // another file is stored.
  std::optional<std::string> taken = std::move(pending.value);
  pending.value.reset();
  append_debug_line("[Varlo] get_pending_file called, returning: " +
                    (taken ? "path(" + quote_text(*taken) + ")" : "nothing"));
  return taken;
}

void keep_startup_file(const std::string& path) { store_pending_file(path, "[Varlo] Kept command-line file: "); }

bool startup_file_untaken(const std::string& path) {
  PendingFile& pending = pending_file();
  std::lock_guard lock(pending.mutex);
  return pending.value && *pending.value == path;
}

}  // namespace app_lib
