// The open-documents path on any file URL: the text after "file://" is decoded by the escape rules,
// handed to the page in a form that JSON carries (UTF-8) and that names the same bytes again, and
// kept as the pending file; a URL that names no path changes nothing.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/debug_log.h"
#include "host/open_documents.h"
#include "host/percent_decode.h"
#include "shell/channel_path.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  app_lib::set_debug_log_path("/dev/null");  // not a regular file: never written
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> decoded = app_lib::percent_decode(text);
  (void)app_lib::quote_text(text);

  std::vector<std::string> emitted;
  app_lib::handle_run_event({shell::RunEventKind::OpenDocuments, {"file://" + text}},
                            [&emitted](const std::string& path) { emitted.push_back(path); });
  const std::optional<std::string> pending = app_lib::get_pending_file();
  if (!decoded) {
    if (!emitted.empty() || pending) __builtin_trap();
    return 0;
  }
  if (emitted.size() != 1 || pending != decoded) __builtin_trap();
  if (!g_utf8_validate(emitted[0].data(), gssize(emitted[0].size()), nullptr)) __builtin_trap();
  if (shell::from_channel_path(emitted[0]) != decoded) __builtin_trap();
  return 0;
}
