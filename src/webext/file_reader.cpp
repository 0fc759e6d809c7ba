// The web process's file reader: gives the main frame of the application's own page
// `varloFiles.read(path, maxBytes)`, a promise of the file's bytes (at most `maxBytes` from its
// start when given) as a Uint8Array, and `varloFiles.readHead(path, maxBytes)`, a promise of
// { bytes, size }: the first `maxBytes` and the whole file's size. The UI process judges the path with the access
// policy and passes back the opened file; a worker thread reads it straight into the typed array's memory, so the bytes
// cross no process boundary and the page's thread stays free meanwhile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include "files/descriptor.h"
#include "files/malloc_arenas.h"
#include "webext/protocol.h"

namespace {

WebKitWebExtension* the_extension = nullptr;
std::string own_origin;  // only documents under it get the reader

// Wraps the native reader in the promise API; the native function stays out of the page's reach.
constexpr const char* kInstallScript = R"JS((function (read) {
  const files = Object.freeze({
    read: (path, maxBytes) => new Promise((resolve, reject) =>
      read(path, maxBytes, (bytes) => resolve(bytes), (text) => reject(new Error(text)))),
    readHead: (path, maxBytes) => new Promise((resolve, reject) =>
      read(path, maxBytes, (bytes, size) => resolve({ bytes, size }), (text) => reject(new Error(text)))),
  });
  Object.defineProperty(window, 'varloFiles', { value: files });
}))JS";

// One read in flight. The JavaScript values are touched on the page's thread only; the worker
// writes `data` alone, which the page cannot see before the promise settles.
struct PendingRead {
  JSCContext* js;
  JSCValue* resolve;
  JSCValue* reject;
  std::string path;
  int64_t max_bytes;  // -1: the whole file
  app_lib::UniqueFd file;
  uint64_t size = 0;  // the whole file's, when it was opened
  JSCValue* array = nullptr;
  uint8_t* data = nullptr;
  size_t length = 0;
  size_t done = 0;
  int error = 0;

  PendingRead(JSCValue* on_done, JSCValue* on_failure, std::string file_path, int64_t limit)
      : js(JSC_CONTEXT(g_object_ref(jsc_value_get_context(on_done)))),
        resolve(JSC_VALUE(g_object_ref(on_done))),
        reject(JSC_VALUE(g_object_ref(on_failure))),
        path(std::move(file_path)),
        max_bytes(limit) {}
  ~PendingRead() {
    g_clear_object(&array);
    g_object_unref(reject);
    g_object_unref(resolve);
    g_object_unref(js);
  }
  PendingRead(const PendingRead&) = delete;
  PendingRead& operator=(const PendingRead&) = delete;
};

void call(JSCValue* function, JSCValue* argument) {
  // Held only to be released.
  G_GNUC_UNUSED g_autoptr(JSCValue) result = jsc_value_function_call(function, JSC_TYPE_VALUE, argument, G_TYPE_NONE);
  jsc_context_clear_exception(jsc_value_get_context(function));
}

// The bytes read, and the size of the whole file beside them.
void succeed(const PendingRead& read, JSCValue* bytes) {
  g_autoptr(JSCValue) size = jsc_value_new_number(read.js, double(read.size));
  G_GNUC_UNUSED g_autoptr(JSCValue) result =
      jsc_value_function_call(read.resolve, JSC_TYPE_VALUE, bytes, JSC_TYPE_VALUE, size, G_TYPE_NONE);
  jsc_context_clear_exception(read.js);
}

void fail(const PendingRead& read, const std::string& text) {
  g_autoptr(JSCValue) message = jsc_value_new_string(read.js, text.c_str());
  call(read.reject, message);
}

std::string cannot_read(const std::string& path, int error) { return "cannot read " + path + ": " + g_strerror(error); }

void read_on_worker(GTask* task, gpointer, gpointer task_data, GCancellable*) {
  auto* read = static_cast<PendingRead*>(task_data);
  while (read->done < read->length) {
    const ssize_t n = pread(read->file.get(), read->data + read->done, read->length - read->done, off_t(read->done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) read->error = errno;
    if (n <= 0) break;  // the file shrank since it was opened: what is there is the answer
    read->done += size_t(n);
  }
  g_task_return_boolean(task, TRUE);
}

void on_read(GObject*, GAsyncResult*, gpointer data) {
  std::unique_ptr<PendingRead> read(static_cast<PendingRead*>(data));
  if (read->error) return fail(*read, cannot_read(read->path, read->error));
  if (read->done == read->length) return succeed(*read, read->array);
  g_autoptr(JSCValue) buffer = jsc_value_typed_array_get_buffer(read->array);
  g_autoptr(JSCValue) head =
      jsc_value_new_typed_array_with_buffer(buffer, JSC_TYPED_ARRAY_UINT8, 0, gssize(read->done));
  succeed(*read, head);
}

// The UI process's answer: the opened file, or why not.
void on_opened(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingRead> read(static_cast<PendingRead*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(WebKitUserMessage) reply =
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (!reply) return fail(*read, error->message);
  GVariant* answer = webkit_user_message_get_parameters(reply);
  if (!answer || !g_variant_is_of_type(answer, G_VARIANT_TYPE("(bs)")))
    return fail(*read, "cannot read " + read->path + ": unexpected answer from the application");
  gboolean opened = FALSE;
  const char* text = nullptr;
  g_variant_get(answer, "(b&s)", &opened, &text);
  if (!opened) return fail(*read, text);
  GUnixFDList* files = webkit_user_message_get_fd_list(reply);
  if (!files || g_unix_fd_list_get_length(files) != 1)
    return fail(*read, "cannot read " + read->path + ": the application passed no file");
  read->file = app_lib::UniqueFd(g_unix_fd_list_get(files, 0, &error));
  if (!read->file) return fail(*read, "cannot read " + read->path + ": " + error->message);

  struct stat st;
  if (fstat(read->file.get(), &st) != 0) return fail(*read, cannot_read(read->path, errno));
  read->size = uint64_t(st.st_size);
  read->length = size_t(read->max_bytes < 0 ? read->size : std::min(read->size, uint64_t(read->max_bytes)));
  read->array = jsc_value_new_typed_array(read->js, JSC_TYPED_ARRAY_UINT8, read->length);
  if (!read->array || jsc_context_get_exception(read->js)) {
    jsc_context_clear_exception(read->js);
    return fail(*read, "cannot read " + read->path + ": too large for the page's memory");
  }
  read->data = static_cast<uint8_t*>(jsc_value_typed_array_get_data(read->array, nullptr));
  GTask* task = g_task_new(nullptr, nullptr, on_read, read.get());
  g_task_set_task_data(task, read.release(), nullptr);  // freed by on_read
  g_task_run_in_thread(task, read_on_worker);
  g_object_unref(task);
}

// read(path, maxBytes, resolve, reject) as the install script calls it; maxBytes undefined: all.
void read_file(JSCValue* path, JSCValue* max_bytes, JSCValue* resolve, JSCValue* reject, gpointer page_id) {
  JSCContext* js = jsc_value_get_context(resolve);
  auto refuse = [&](const char* text) {
    g_autoptr(JSCValue) message = jsc_value_new_string(js, text);
    call(reject, message);
  };
  if (!jsc_value_is_string(path)) return refuse("argument \"path\" must be a string");
  const double limit = jsc_value_is_undefined(max_bytes) ? -1
                       : jsc_value_is_number(max_bytes)  ? jsc_value_to_double(max_bytes)
                                                         : NAN;
  if (!(limit >= -1 && limit <= 9007199254740992.0 && limit == std::floor(limit)) ||
      (limit == -1 && !jsc_value_is_undefined(max_bytes)))
    return refuse("argument \"maxBytes\" must be a whole number from 0 up");
  WebKitWebPage* page = webkit_web_extension_get_page(the_extension, *static_cast<guint64*>(page_id));
  if (!page) return refuse("the page is gone");

  g_autofree char* text = jsc_value_to_string(path);
  auto* read = new PendingRead(resolve, reject, text, int64_t(limit));
  WebKitUserMessage* message = webkit_user_message_new(webext::kOpenFileMessage, g_variant_new("(s)", text));
  webkit_web_page_send_message_to_view(page, message, nullptr, on_opened, read);
}

bool is_own_document(WebKitFrame* frame) {
  const char* uri = webkit_frame_get_uri(frame);
  return uri && !own_origin.empty() && g_str_has_prefix(uri, own_origin.c_str());
}

// Every new document of a frame starts with a fresh window object: only the main frame showing one
// of the application's own documents gets the reader, so no sub-frame can ask for files.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame) || !is_own_document(frame)) return;
  g_autoptr(JSCContext) js = webkit_frame_get_js_context_for_script_world(frame, world);
  g_autoptr(JSCValue) native = jsc_value_new_function(
      js, nullptr, G_CALLBACK(read_file), new guint64(webkit_web_page_get_id(page)),
      [](gpointer id) { delete static_cast<guint64*>(id); }, G_TYPE_NONE, 4, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
      JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  g_autoptr(JSCValue) install = jsc_context_evaluate(js, kInstallScript, -1);
  // Held only to be released.
  G_GNUC_UNUSED g_autoptr(JSCValue) installed = jsc_value_function_call(install, JSC_TYPE_VALUE, native, G_TYPE_NONE);
  if (JSCException* exception = jsc_context_get_exception(js)) {
    g_warning("the file reader could not be installed: %s", jsc_exception_get_message(exception));
    jsc_context_clear_exception(js);
  }
}

}  // namespace

// Called by the web process when it loads the module; `user_data` is the application's origin.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  app_lib::limit_malloc_arenas();  // the page's decodes run on WebKit's threads, most of them still to start
  the_extension = extension;
  auto* origin = const_cast<GVariant*>(user_data);
  if (origin && g_variant_is_of_type(origin, G_VARIANT_TYPE_STRING)) own_origin = g_variant_get_string(origin, nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
