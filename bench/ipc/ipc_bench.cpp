// How fast the page receives a file's bytes: the custom-scheme route (fetch POST, raw bytes in the
// response) and the script-message reply with base64 text, beside a plain read of the same file.
// (A typed array given to the reply arrives in the page as a plain object, so it is no route.) Also the longest pause
// of the page's event loop during each transfer. Then a 10,000-entry folder listing as a script-message reply: built as
// a script value, and as JSON text that the page parses.
//
// Usage: ipc_bench [sizes in MB...]   (default 1 5 25); needs a display.

#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kPage[] = R"HTML(<!doctype html><meta charset="utf-8"><title>ipc bench</title><script>
const post = (m) => window.webkit.messageHandlers.bench.postMessage(m);
async function viaScheme(path) {
  const r = await fetch('bench://localhost/read?path=' + encodeURIComponent(path), { method: 'POST' });
  return new Uint8Array(await r.arrayBuffer());
}
async function viaBase64(path) {
  const text = await post({ route: 'base64', path });
  return Uint8Array.fromBase64 ? Uint8Array.fromBase64(text) : Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}
// Runs one transfer while a 4 ms timer measures how long the page's loop went without a turn.
async function timed(fn, path, size) {
  let last = performance.now(), worst = 0;
  const timer = setInterval(() => { const now = performance.now(); worst = Math.max(worst, now - last); last = now; }, 4);
  const t0 = performance.now();
  const bytes = await fn(path);
  const ms = performance.now() - t0;
  clearInterval(timer);
  worst = Math.max(worst, performance.now() - last);
  if (bytes.length !== size || bytes[size - 1] !== (size - 1) % 251) throw new Error('wrong bytes: ' + bytes.length);
  return { ms, worst };
}
async function run(files) {
  const results = [];
  const routes = { scheme: viaScheme, base64: viaBase64 };
  for (const f of files) for (const [name, fn] of Object.entries(routes)) {
    const runs = [];
    try {
      for (let i = 0; i < 5; i++) runs.push(await timed(fn, f.path, f.size));
      runs.sort((a, b) => a.ms - b.ms);
      results.push({ route: name, size: f.size, ms: runs[2].ms, worst: Math.max(...runs.map((r) => r.worst)) });
    } catch (e) { results.push({ route: name, size: f.size, error: String(e.message || e) }); }
  }
  const listings = [];
  for (const form of ['value', 'text']) {
    const runs = [];
    for (let i = 0; i < 5; i++) {
      const t0 = performance.now();
      const answer = await post({ route: 'listing', form });
      const entries = form === 'text' ? JSON.parse(answer) : answer;
      if (entries.length !== 10000) throw new Error('wrong listing: ' + entries.length);
      runs.push(performance.now() - t0);
    }
    runs.sort((a, b) => a - b);
    listings.push({ form, ms: runs[2] });
  }
  post({ route: 'done', results, listings });
}
</script>)HTML";

// Shared by main and the callbacks, which get no user data for it; files and disk_ms are parallel,
// so index i in both is the same file.
struct Bench {
  std::vector<std::pair<std::string, size_t>> files;  // path, size
  // Median read time in milliseconds of each file, in the same order as files.
  std::vector<double> disk_ms;
  // Destroying this window ends gtk_main through the destroy handler connected in main.
  GtkWidget* window = nullptr;
  int status = 0;
};
Bench bench;

// Reads the whole file in 64 KiB chunks. A file that cannot be opened gives an empty vector, and a
// read error ends the loop with the bytes read so far; either way the page's length check then
// fails.
std::vector<uint8_t> read_file(const std::string& path) {
  std::vector<uint8_t> bytes;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  uint8_t chunk[1 << 16];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  close(fd);
  return bytes;
}

// Reads the file five times and returns the third of the sorted times, the median: 2.8, 4.2, 3.0,
// 2.9, 3.1 sort to 2.8, 2.9, 3.0, 3.1, 4.2 and give 3.0.
double median_disk_read_ms(const std::string& path) {
  std::vector<double> runs;
  for (int i = 0; i < 5; ++i) {
    gint64 t0 = g_get_monotonic_time();
    std::vector<uint8_t> bytes = read_file(path);
    runs.push_back((g_get_monotonic_time() - t0) / 1000.0);
  }
  std::sort(runs.begin(), runs.end());
  return runs[2];
}

// Runs on a GTask worker thread with the path copied as task data. The vector is returned with a
// free function, so GTask deletes it if no callback takes it.
void read_in_thread(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* bytes = new std::vector<uint8_t>(read_file(static_cast<const char*>(data)));
  g_task_return_pointer(task, bytes, [](gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); });
}

// Called on the main thread once read_in_thread is done. The vector goes into a GBytes whose free
// function deletes it, so the bytes reach the response stream without another copy.
void on_scheme_read(GObject*, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<WebKitURISchemeRequest*>(data);
  // Propagating transfers ownership of the vector here; read_in_thread always returns one, even
  // when it is empty.
  auto* bytes = static_cast<std::vector<uint8_t>*>(g_task_propagate_pointer(G_TASK(result), nullptr));
  GBytes* body = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(body)));
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/octet-stream");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Drops this function's references; the request reference taken in on_scheme is released last,
  // after the request is finished.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
  g_object_unref(request);
}

// Only /read is answered asynchronously; every other path, including the /index.html that main
// loads, gets kPage.
void on_scheme(WebKitURISchemeRequest* request, gpointer) {
  const std::string path = webkit_uri_scheme_request_get_path(request);
  if (path == "/read") {
    // The query stays encoded so that g_uri_parse_params decodes each value:
    // path=%2Ftmp%2Fa%2F1000000.bin becomes /tmp/a/1000000.bin.
    g_autoptr(GUri) uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED_QUERY, nullptr);
    g_autoptr(GHashTable) query = g_uri_parse_params(g_uri_get_query(uri), -1, "&", G_URI_PARAMS_NONE, nullptr);
    const char* file = static_cast<const char*>(g_hash_table_lookup(query, "path"));
    // The request reference rides as callback data, keeping the request alive until on_scheme_read
    // finishes it.
    GTask* task = g_task_new(nullptr, nullptr, on_scheme_read, g_object_ref(request));
    // The path is copied because the query table is freed when this function returns.
    g_task_set_task_data(task, g_strdup(file), g_free);
    g_task_run_in_thread(task, read_in_thread);
    g_object_unref(task);
    return;
  }
  // Wraps kPage without copying it; sizeof - 1 leaves out the terminating NUL.
  GBytes* body = g_bytes_new_static(kPage, sizeof kPage - 1);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  webkit_uri_scheme_request_finish(request, stream, gint64(sizeof kPage - 1), "text/html");
  g_object_unref(stream);
  g_bytes_unref(body);
}

// What on_message_read needs to answer the page after on_message has returned: a held reply and
// the context to make the string in.
struct Reply {
  WebKitScriptMessageReply* reply;
  JSCContext* js;
};

// Base64 makes the text about 4/3 of the bytes: 25,000,000 bytes become 33,333,336 characters. The
// vector is freed as soon as it is encoded, and unique_ptr deletes the Reply after both references
// are dropped.
void on_message_read(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Reply> reply(static_cast<Reply*>(data));
  auto* bytes = static_cast<std::vector<uint8_t>*>(g_task_propagate_pointer(G_TASK(result), nullptr));
  g_autofree gchar* text = g_base64_encode(bytes->data(), bytes->size());
  delete bytes;
  JSCValue* value = jsc_value_new_string(reply->js, text);
  webkit_script_message_reply_return_value(reply->reply, value);
  g_object_unref(value);
  webkit_script_message_reply_unref(reply->reply);
  g_object_unref(reply->js);
}

// Disk speed is size / 1e6 / (disk_ms / 1000): 5,000,000 bytes read in 2.5 ms give 2000 MB/s. A
// route taking 25 ms gives 200 MB/s and a ratio of 0.100.
void print_results(JSCValue* results) {
  g_autofree gchar* json = jsc_value_to_json(results, 0);
  std::printf("size MB | disk MB/s | route  | MB/s    | ratio to disk | longest page pause ms\n");
  // The page's answer is small JSON; parse the fields with JSC itself.
  const int n = jsc_value_to_int32(jsc_value_object_get_property(results, "length"));
  for (int i = 0; i < n; ++i) {
    JSCValue* row = jsc_value_object_get_property_at_index(results, guint(i));
    auto field = [&](const char* name) { return jsc_value_object_get_property(row, name); };
    const double size = jsc_value_to_double(field("size"));
    size_t file = 0;
    while (file + 1 < bench.files.size() && double(bench.files[file].second) != size) ++file;
    const double disk = size / 1e6 / (bench.disk_ms[file] / 1000.0);
    g_autofree gchar* route = jsc_value_to_string(field("route"));
    // An error field means the page's try caught a failure for this route and size, so the row has
    // no timing.
    if (!jsc_value_is_undefined(field("error"))) {
      g_autofree gchar* error = jsc_value_to_string(field("error"));
      std::printf("%7.0f | %9.0f | %-6s | failed: %s\n", size / 1e6, disk, route, error);
      continue;
    }
    const double mbps = size / 1e6 / (jsc_value_to_double(field("ms")) / 1000.0);
    std::printf("%7.0f | %9.0f | %-6s | %7.1f | %13.3f | %.1f\n", size / 1e6, disk, route, mbps, mbps / disk,
                jsc_value_to_double(field("worst")));
  }
  (void)json;
}

// A listing as the program's read_dir gives it.
std::string listing_json() {
  // Builds 10000 entries named IMG_10000.jpg to IMG_19999.jpg, with a comma before every entry but
  // the first.
  std::string json = "[";
  for (int i = 0; i < 10000; ++i) {
    json += std::string(i ? "," : "") + "{\"name\":\"IMG_" + std::to_string(10000 + i) +
            ".jpg\",\"isDirectory\":false,\"isFile\":true,\"isSymlink\":false}";
  }
  return json + "]";
}

// Expects two rows in the page's order, value then text, so a ratio above 1 means the script value
// was slower than the parsed text.
void print_listings(JSCValue* listings) {
  double ms[2] = {};
  for (guint i = 0; i < 2; ++i) {
    g_autoptr(JSCValue) row = jsc_value_object_get_property_at_index(listings, i);
    g_autoptr(JSCValue) value = jsc_value_object_get_property(row, "ms");
    ms[i] = jsc_value_to_double(value);
  }
  std::printf("listing of 10000 entries | as a script value %.1f ms | as JSON text, parsed %.1f ms | ratio %.1f\n",
              ms[0], ms[1], ms[0] / ms[1]);
}

// Sorts messages by route: done ends the run, listing answers at once, and any other route is
// taken as a file read answered from a worker thread.
void on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer) {
  g_autofree gchar* route = jsc_value_to_string(jsc_value_object_get_property(message, "route"));
  if (g_str_equal(route, "done")) {
    print_results(jsc_value_object_get_property(message, "results"));
    g_autoptr(JSCValue) listings = jsc_value_object_get_property(message, "listings");
    print_listings(listings);
    // Answering null settles the page's last postMessage promise before the window and view go.
    webkit_script_message_reply_return_value(reply, jsc_value_new_null(jsc_value_get_context(message)));
    gtk_widget_destroy(bench.window);
    return;
  }
  if (g_str_equal(route, "listing")) {
    // Built once, on the first listing request, and reused for all ten (five runs of each form).
    static const std::string listing = listing_json();
    g_autoptr(JSCValue) form = jsc_value_object_get_property(message, "form");
    g_autofree gchar* form_name = jsc_value_to_string(form);
    JSCContext* js = jsc_value_get_context(message);
    // The text form is a string for the page to parse; the value form is parsed here by JSC into
    // an array.
    g_autoptr(JSCValue) answer = g_str_equal(form_name, "text") ? jsc_value_new_string(js, listing.c_str())
                                                                : jsc_value_new_from_json(js, listing.c_str());
    webkit_script_message_reply_return_value(reply, answer);
    return;
  }
  g_autofree gchar* path = jsc_value_to_string(jsc_value_object_get_property(message, "path"));
  // The reply and context are referenced because the answer comes after this handler has returned.
  auto* pending =
      new Reply{webkit_script_message_reply_ref(reply), JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)))};
  GTask* task = g_task_new(nullptr, nullptr, on_message_read, pending);
  g_task_set_task_data(task, g_strdup(path), g_free);
  g_task_run_in_thread(task, read_in_thread);
  g_object_unref(task);
}

// Once the page has loaded, starts its run with the files as a JSON array, for example
// run([{"path":"/tmp/d/1000000.bin","size":1000000}]).
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::string files = "[";
  for (const auto& [path, size] : bench.files)
    files +=
        std::string(files.size() > 1 ? "," : "") + "{\"path\":\"" + path + "\",\"size\":" + std::to_string(size) + "}";
  const std::string script = "run(" + files + "])";
  // The result is ignored; the page reports back through the done message instead.
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  std::vector<size_t> sizes;
  // Sizes are in decimal megabytes and may be fractional: 0.5 gives 500000 bytes.
  for (int i = 1; i < argc; ++i) sizes.push_back(size_t(std::atof(argv[i]) * 1e6));
  if (sizes.empty()) sizes = {1000000, 5000000, 25000000};

  g_autofree gchar* folder = g_dir_make_tmp("varlo-ipc-bench-XXXXXX", nullptr);
  for (size_t size : sizes) {
    std::vector<uint8_t> bytes(size);
    // The page checks the last byte against this same pattern: for 1,000,000 bytes that byte is
    // 999999 % 251 = 0.
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i % 251);
    const std::string path = std::string(folder) + "/" + std::to_string(size) + ".bin";
    g_file_set_contents(path.c_str(), reinterpret_cast<const gchar*>(bytes.data()), gssize(size), nullptr);
    bench.files.emplace_back(path, size);
    // Disk times are measured here, before the page loads, so that print_results can compare each
    // route with them.
    bench.disk_ms.push_back(median_disk_read_ms(path));
  }

  // The bench scheme is registered on this context, and marked secure and CORS-enabled, before the
  // view that uses it is made.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, "bench", on_scheme, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "bench");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "bench");
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The with-reply handler lets on_message settle the promise that postMessage returns; the name
  // matches messageHandlers.bench in the page.
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  // g_object_new passes both the web context and the content manager at construction.
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  bench.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(bench.window), 400, 300);
  gtk_container_add(GTK_CONTAINER(bench.window), view);
  g_signal_connect(bench.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(bench.window);
  // The load goes through on_scheme's non-read path to kPage, and its finish starts run() in
  // on_load_changed.
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_main();

  // Runs after gtk_main returns, which happens once the done message has destroyed the window.
  for (const auto& [path, size] : bench.files) g_unlink(path.c_str());
  g_rmdir(folder);
  return bench.status;
}
