/*
 * Shows the native dialog for opening files or a folder. read_options checks the page's options
 * into an OpenOptions. The handler builds a modal, local-only chooser with its filters and shows
 * it without waiting. A heap-held PendingDialog carries the mode, the checker source and the
 * responder to on_response. That function hides the dialog and gathers the local paths, adding
 * each one to the checker's allowed files or folders. It then answers one path, a list, or null on
 * cancel, and destroys and releases the dialog.
 */
#include "shell/services/dialog.h"

#include <gtk/gtk.h>

#include "shell/access.h"
#include "shell/services/arguments.h"
#include "shell/shell.h"

namespace shell {

namespace {

using CheckerSource = std::function<std::shared_ptr<AccessChecker>()>;

struct OpenOptions {
  bool directory = false;
  bool multiple = false;
  std::optional<std::string> title;                                       // in the page's language
  std::vector<std::pair<std::string, std::vector<std::string>>> filters;  // name, extensions
};

Argument<OpenOptions> read_options(const Json& args) {
  auto object = object_argument(args, "options");
  // Absent or null options read as an empty object, so every field takes its default.
  if (auto* error = std::get_if<Outcome>(&object)) return std::move(*error);
  const Json& options = std::get<Json>(object);
  OpenOptions out;
  auto directory = flag_argument(options, "directory", false);
  if (auto* error = std::get_if<Outcome>(&directory)) return std::move(*error);
  auto multiple = flag_argument(options, "multiple", false);
  if (auto* error = std::get_if<Outcome>(&multiple)) return std::move(*error);
  out.directory = std::get<bool>(directory);
  out.multiple = std::get<bool>(multiple);
  // A null title counts as none; any other non-string fails.
  if (options.contains("title") && !options["title"].is_null()) {
    auto title = text_argument(options, "title");
    if (auto* error = std::get_if<Outcome>(&title)) return std::move(*error);
    out.title = std::get<std::string>(title);
  }
  if (!options.contains("filters") || options["filters"].is_null()) return out;
  // Every malformed filter gets this same text, which does not say which entry was wrong. An empty
  // extensions array is accepted.
  Outcome bad_filters = Outcome::fail("argument \"filters\" must be a list of {name, extensions}");
  if (!options["filters"].is_array()) return bad_filters;
  for (const Json& filter : options["filters"]) {
    auto name = text_argument(filter, "name");
    if (std::holds_alternative<Outcome>(name) || !filter.contains("extensions") || !filter["extensions"].is_array())
      return bad_filters;
    std::vector<std::string> extensions;
    for (const Json& extension : filter["extensions"]) {
      if (!extension.is_string()) return bad_filters;
      extensions.push_back(extension.get<std::string>());
    }
    out.filters.emplace_back(std::get<std::string>(name), std::move(extensions));
  }
  return out;
}

// Lives on the heap from the handler until on_response takes ownership, and holds the reference
// that gtk_file_chooser_native_new returned.
struct PendingDialog {
  GtkFileChooserNative* dialog;
  bool directory;
  bool multiple;
  CheckerSource checker;
  Respond respond;
};

std::string path_of(GFile* file) {
  g_autofree char* path = g_file_get_path(file);
  // A file with no local path gives "", which picked_paths drops.
  return path ? path : "";
}

Json picked_paths(PendingDialog& pending) {
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(pending.dialog));
  for (GSList* item = files; item; item = item->next) {
    std::string path = path_of(G_FILE(item->data));
    if (!path.empty()) paths.push_back(std::move(path));
  }
  g_slist_free_full(files, g_object_unref);
  if (paths.empty()) return nullptr;  // nothing on a local disk was chosen

  // The checker is fetched when the answer comes, not when the dialog opened. If the source gives
  // none, the paths are still answered but nothing is allowed.
  if (std::shared_ptr<AccessChecker> checker = pending.checker()) {
    for (const std::string& path : paths) {
      if (pending.directory)
        checker->allow_picked_folder(path);
      else
        checker->allow_picked_file(path);
    }
  }
  // With multiple set, the answer is a list even for one pick; otherwise it is the first path
  // only.
  if (pending.multiple) return paths;
  return paths.front();
}

void on_response(GtkNativeDialog*, gint response, gpointer data) {
  // Owning the state here frees it on every way out of the callback.
  std::unique_ptr<PendingDialog> pending(static_cast<PendingDialog*>(data));
  gtk_native_dialog_hide(GTK_NATIVE_DIALOG(pending->dialog));
  Outcome outcome = Outcome::ok(nullptr);  // cancelled or closed
  // An exception while reading picks or allowing them becomes a failure for the page instead of
  // leaving the GTK signal callback.
  try {
    if (response == GTK_RESPONSE_ACCEPT) outcome = Outcome::ok(picked_paths(*pending));
  } catch (const std::exception& e) {
    outcome = Outcome::fail(e.what());
  }
  gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(pending->dialog));
  // Drops the creation reference. The page is answered only after the dialog is gone.
  g_object_unref(pending->dialog);
  pending->respond(std::move(outcome));
}

void add_filters(GtkFileChooser* chooser, const OpenOptions& options) {
  for (const auto& [name, extensions] : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, name.c_str());
    for (const std::string& extension : extensions)
      gtk_file_filter_add_pattern(filter, extension_pattern(extension).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

}  // namespace

std::string extension_pattern(const std::string& extension) {
  // A lone "*" stays a match-all pattern instead of becoming "*.[*]".
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    // Only ASCII letters get both cases. "tar.gz" gives "*.[tT][aA][rR].[gG][zZ]".
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (letter) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void add_dialog_handlers(ServiceTable& table, const std::function<std::shared_ptr<AccessChecker>()>& checker) {
  table.handlers["plugin:dialog|open"] = [checker](Request request) {
    auto options = read_options(request.args);
    // Bad options answer at once, and no dialog is made.
    if (auto* error = std::get_if<Outcome>(&options)) return request.respond(std::move(*error));
    const OpenOptions& open = std::get<OpenOptions>(options);

    // Shown without a nested loop: the answer comes from the response signal.
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        open.title ? open.title->c_str() : nullptr, main_window(),
        open.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), open.multiple);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
    add_filters(GTK_FILE_CHOOSER(dialog), open);
    // The responder moves into the pending state, so the page is answered only from on_response,
    // after this handler has returned.
    auto* pending = new PendingDialog{dialog, open.directory, open.multiple, checker, std::move(request.respond)};
    // Connected before the dialog is shown, so no response can come before the handler is there.
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  };
}

void register_dialog_service(ServiceTable& table) {
  // Calls access_checker() at each response, so picks go to whatever checker is current then.
  add_dialog_handlers(table, [] { return access_checker(); });
}

}  // namespace shell
