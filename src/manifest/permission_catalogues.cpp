/*
 * Builds the permission catalogues that capability resolution looks up by key. A "core" catalogue
 * holds only a default set that names each core module's default. Each table row becomes a
 * catalogue of allow/deny pairs, one per command, whose default set lists the allows of its
 * default commands. The "fs" catalogue adds widened allows, command groups, path-scope permissions
 * for each folder variable and form, and allow sets that join a group to a scope. Everything is
 * stored with emplace, so a second entry under an existing identifier is ignored.
 */
#include "manifest/permission_catalogues.h"

#include <string_view>

namespace manifest {

namespace {

using Names = std::vector<std::string_view>;

// A catalogue made only of per-command allow/deny pairs, each command named once: first those that
// its default set allows, in the set's order, then the rest. The resolved access policy is derived
// from these lists too, so they are the only place where a service's commands are written.
struct PairCatalogue {
  // The catalogue key. A "core:" key's service drops that prefix, so "core:app" commands become
  // "plugin:app|..." keys in the policy.
  std::string_view key;
  // These commands are reached through "default", and their order becomes the default set's member
  // order.
  Names default_commands;
  // These commands get allow/deny pairs that only explicit references reach.
  Names other_commands;
};

// Each command becomes "allow-x" and "deny-x" with underscores turned into dashes. A command must
// be named once per row, or emplace drops its second pair.
std::vector<PairCatalogue> pair_catalogues() {
  return {
      {"core:app",
       {"version", "name", kShellVersionCommand, "identifier", "bundle_type", "register_listener", "remove_listener"},
       {"app_hide", "app_show", "default_window_icon", "fetch_data_store_identifiers", "remove_data_store",
        "set_app_theme", "set_dock_visibility"}},
      {"core:event", {"listen", "unlisten", "emit", "emit_to"}, {}},
      {"core:image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}},
      {"core:menu",
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "set_as_windows_menu_for_nsapp",
        "set_as_help_menu_for_nsapp",
        "is_checked",
        "set_checked",
        "set_icon"},
       {}},
      {"core:path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"},
       {}},
      {"core:resources", {"close"}, {}},
      {"core:tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
        "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"},
       {}},
      {"core:webview",
       {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
       {"clear_all_browsing_data", "create_webview", "create_webview_window", "print", "reparent",
        "set_webview_auto_resize", "set_webview_background_color", "set_webview_focus", "set_webview_position",
        "set_webview_size", "set_webview_zoom", "webview_close", "webview_hide", "webview_show"}},
      {"core:window",
       {"get_all_windows",    "scale_factor",
        "inner_position",     "outer_position",
        "inner_size",         "outer_size",
        "is_fullscreen",      "is_minimized",
        "is_maximized",       "is_focused",
        "is_decorated",       "is_resizable",
        "is_maximizable",     "is_minimizable",
        "is_closable",        "is_visible",
        "is_enabled",         "title",
        "current_monitor",    "primary_monitor",
        "monitor_from_point", "available_monitors",
        "cursor_position",    "theme",
        "is_always_on_top",   "internal_toggle_maximize"},
       {"center",
        "close",
        "create",
        "destroy",
        "hide",
        "maximize",
        "minimize",
        "request_user_attention",
        "set_always_on_bottom",
        "set_always_on_top",
        "set_background_color",
        "set_badge_count",
        "set_badge_label",
        "set_closable",
        "set_content_protected",
        "set_cursor_grab",
        "set_cursor_icon",
        "set_cursor_position",
        "set_cursor_visible",
        "set_decorations",
        "set_effects",
        "set_enabled",
        "set_focus",
        "set_focusable",
        "set_fullscreen",
        "set_icon",
        "set_ignore_cursor_events",
        "set_max_size",
        "set_maximizable",
        "set_min_size",
        "set_minimizable",
        "set_overlay_icon",
        "set_position",
        "set_progress_bar",
        "set_resizable",
        "set_shadow",
        "set_simple_fullscreen",
        "set_size",
        "set_size_constraints",
        "set_skip_taskbar",
        "set_theme",
        "set_title",
        "set_title_bar_style",
        "set_visible_on_all_workspaces",
        "show",
        "start_dragging",
        "start_resize_dragging",
        "toggle_maximize",
        "unmaximize",
        "unminimize"}},
      {"dialog", {"ask", "confirm", "message", "save", "open"}, {}},
      {"log", {"log"}, {}},
      {"process", {"exit", "restart"}, {}},
      {"updater", {"check", "download", "install", "download_and_install"}, {}},
  };
}

// These references are fully qualified, so expand splits each at its last colon and resolves
// "default" in that module's catalogue. "core:default" therefore grants every listed module's
// default commands.
const Names kCoreDefault = {"core:path:default",      "core:event:default", "core:window:default",
                            "core:webview:default",   "core:app:default",   "core:image:default",
                            "core:resources:default", "core:menu:default",  "core:tray:default"};

// Every fs command gets an allow/deny pair. A command that has a wider allow below must be listed
// here, because the widening finds its allow with at(), which throws std::out_of_range when it is
// missing.
const Names kFsCommands = {"copy_file",
                           "create",
                           "exists",
                           "fstat",
                           "ftruncate",
                           "lstat",
                           "mkdir",
                           "open",
                           "read",
                           "read_dir",
                           "read_file",
                           "read_text_file",
                           "read_text_file_lines",
                           "read_text_file_lines_next",
                           "remove",
                           "rename",
                           "seek",
                           "size",
                           "stat",
                           "truncate",
                           "unwatch",
                           "watch",
                           "write",
                           "write_file",
                           "write_text_file"};

// Per-command allow permissions of the file system that allow more than their own command.
struct WiderAllow {
  std::string_view command;
  Names allowed;
};
// Each list replaces the pair's list, so it must name the command itself too. After widening,
// "allow-write-file" grants write_file, open and write.
const WiderAllow kFsWiderAllows[] = {
    {"read_text_file_lines", {"read_text_file_lines", "read_text_file_lines_next"}},
    {"write_file", {"write_file", "open", "write"}},
};

struct GroupPermission {
  std::string_view identifier;
  Names allowed;
};
// These permissions allow a fixed set of commands and carry no path scope. "scope" and the two
// webview-data entries allow nothing, so resolving them adds no grant, but their identifiers exist
// so references to them resolve instead of throwing.
const GroupPermission kFsGroups[] = {
    {"read-all",
     {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
      "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"}},
    {"read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}},
    {"read-files",
     {"read_file", "read", "open", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "seek",
      "stat", "lstat", "fstat", "exists"}},
    {"read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}},
    {"write-all",
     {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
      "write_text_file"}},
    {"write-files",
     {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file", "write_text_file"}},
    {"create-app-specific-dirs", {"mkdir"}},
    {"read-app-specific-dirs-recursive",
     {"read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "exists"}},
    {"scope", {}},
    {"deny-webview-data-linux", {}},
    {"deny-webview-data-windows", {}},
};

// The "app" scope permissions cover these five folders together, so "scope-app-recursive" allows
// all five trees.
const Names kAppFolders = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"};

// Each variable yields three scope permissions and six allow sets under its lowercased name.
// "$CACHE" gives "scope-cache", "scope-cache-index" and "scope-cache-recursive", and sets such as
// "allow-cache-read".
const Names kFolderVariables = {"$APPCACHE", "$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPLOG",   "$AUDIO",
                                "$CACHE",    "$CONFIG",    "$DATA",    "$DESKTOP",      "$DOCUMENT", "$DOWNLOAD",
                                "$EXE",      "$FONT",      "$HOME",    "$LOCALDATA",    "$LOG",      "$PICTURE",
                                "$PUBLIC",   "$RESOURCE",  "$RUNTIME", "$TEMP",         "$TEMPLATE", "$VIDEO"};

// The three scope forms of a folder: the listing of its entries, the folder alone, everything below.
enum class ScopeForm { entries, index, recursive };

// Each row gives one allow set per folder name. The set's identifier is "allow-" + folder name +
// suffix, and its members are the group and the folder's scope in the row's form.
struct SetTemplate {
  std::string_view suffix;  // after "allow-{d}"
  std::string_view group;
  ScopeForm form;
};
const SetTemplate kFsSetTemplates[] = {
    {"-meta", "read-meta", ScopeForm::index},    {"-meta-recursive", "read-meta", ScopeForm::recursive},
    {"-read", "read-all", ScopeForm::entries},   {"-read-recursive", "read-all", ScopeForm::recursive},
    {"-write", "write-all", ScopeForm::entries}, {"-write-recursive", "write-all", ScopeForm::recursive},
};

// The members are unqualified, so they resolve within fs: two group permissions and the
// deny-default set.
const Names kFsDefault = {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"};

// "read_text_file" becomes "read-text-file".
std::string dashed(std::string_view command) {
  std::string text(command);
  for (char& c : text)
    if (c == '_') c = '-';
  return text;
}

std::vector<std::string> texts(const Names& names) { return {names.begin(), names.end()}; }

// Only the command lists are filled; the path scopes stay empty unless set afterwards.
PermissionEntry permission(std::string identifier, std::vector<std::string> allowed,
                           std::vector<std::string> denied = {}) {
  PermissionEntry entry;
  entry.identifier = std::move(identifier);
  entry.allowed_commands = std::move(allowed);
  entry.denied_commands = std::move(denied);
  return entry;
}

void add(PermissionCatalogue& catalogue, PermissionEntry entry) {
  // The key is copied into its own string before the entry is moved, so moving the entry into the
  // map cannot empty the key, and the stored entry keeps its identifier.
  std::string key = entry.identifier;
  catalogue.permissions.emplace(std::move(key), std::move(entry));
}

void add(PermissionCatalogue& catalogue, PermissionSetEntry set) {
  std::string key = set.identifier;
  catalogue.sets.emplace(std::move(key), std::move(set));
}

// The set is stored in default_set rather than sets; expand uses it when the identifier is
// "default".
PermissionSetEntry default_set(std::vector<std::string> members) {
  return PermissionSetEntry{"default", "", std::move(members)};
}

void add_pairs(PermissionCatalogue& catalogue, const Names& commands) {
  for (std::string_view command : commands) {
    // "emit_to" gives "allow-emit-to", which allows emit_to, and "deny-emit-to", which lands in
    // the policy's denied table.
    add(catalogue, permission("allow-" + dashed(command), {std::string(command)}));
    add(catalogue, permission("deny-" + dashed(command), {}, {std::string(command)}));
  }
}

// The members are unqualified. core:event's default set is allow-listen, allow-unlisten,
// allow-emit and allow-emit-to, so resolving "core:event:default" grants plugin:event|listen,
// plugin:event|unlisten, plugin:event|emit and plugin:event|emit_to.
PermissionCatalogue pair_catalogue(const PairCatalogue& row) {
  PermissionCatalogue catalogue;
  std::vector<std::string> members;
  for (std::string_view command : row.default_commands) members.push_back("allow-" + dashed(command));
  catalogue.default_set = default_set(std::move(members));
  add_pairs(catalogue, row.default_commands);
  add_pairs(catalogue, row.other_commands);
  return catalogue;
}

// Each pattern becomes {"path": pattern}, the shape PathScope holds.
std::vector<nlohmann::json> path_values(const std::vector<std::string>& patterns) {
  std::vector<nlohmann::json> values;
  values.reserve(patterns.size());
  for (const std::string& pattern : patterns) values.push_back({{"path", pattern}});
  return values;
}

std::vector<std::string> scope_patterns(const Names& folders, ScopeForm form) {
  std::vector<std::string> patterns;
  for (std::string_view folder : folders) {
    patterns.emplace_back(folder);
    if (form == ScopeForm::entries) patterns.push_back(std::string(folder) + "/*");
    if (form == ScopeForm::recursive) patterns.push_back(std::string(folder) + "/**");
  }
  return patterns;
}

// This grants no command; its only effect on resolution is adding these patterns to the service's
// global allow scope.
PermissionEntry scope_permission(std::string identifier, const Names& folders, ScopeForm form) {
  PermissionEntry entry = permission(std::move(identifier), {});
  entry.allowed_scope = path_values(scope_patterns(folders, form));
  return entry;
}

// entries adds no suffix, giving "scope-data", "scope-data-index" and "scope-data-recursive". The
// set templates name scopes through this same function, so their references match.
std::string scope_identifier(std::string_view folder_name, ScopeForm form) {
  std::string identifier = "scope-" + std::string(folder_name);
  if (form == ScopeForm::index) identifier += "-index";
  if (form == ScopeForm::recursive) identifier += "-recursive";
  return identifier;
}

// "$DESKTOP" -> "desktop"
std::string folder_name(std::string_view variable) {
  // Drops the first character, assumed to be "$", and lowercases ASCII letters only:
  // "$APPLOCALDATA" becomes "applocaldata".
  std::string name(variable.substr(1));
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return name;
}

PermissionCatalogue fs_catalogue() {
  PermissionCatalogue catalogue;
  catalogue.default_set = default_set(texts(kFsDefault));

  // The pairs must exist before the widening, which finds each allow with at(). Sets name groups
  // and scopes only by identifier, and expand resolves them later.
  add_pairs(catalogue, kFsCommands);
  for (const WiderAllow& wider : kFsWiderAllows)
    catalogue.permissions.at("allow-" + dashed(wider.command)).allowed_commands = texts(wider.allowed);

  for (const GroupPermission& group : kFsGroups)
    add(catalogue, permission(std::string(group.identifier), texts(group.allowed)));
  for (ScopeForm form : {ScopeForm::entries, ScopeForm::index, ScopeForm::recursive})
    add(catalogue, scope_permission(scope_identifier("app", form), kAppFolders, form));

  // "app" comes first so the five-folder app scopes get allow sets too, such as
  // "allow-app-read-recursive".
  std::vector<std::string> folder_names = {"app"};
  for (std::string_view variable : kFolderVariables) {
    std::string name = folder_name(variable);
    for (ScopeForm form : {ScopeForm::entries, ScopeForm::index, ScopeForm::recursive})
      add(catalogue, scope_permission(scope_identifier(name, form), {variable}, form));
    folder_names.push_back(name);
  }

  for (const std::string& name : folder_names)
    for (const SetTemplate& row : kFsSetTemplates)
      add(catalogue, PermissionSetEntry{"allow-" + name + std::string(row.suffix),
                                        "",
                                        {std::string(row.group), scope_identifier(name, row.form)}});
  // deny-default denies nothing itself: both of its members are group entries with no commands.
  add(catalogue, PermissionSetEntry{"deny-default", "", {"deny-webview-data-linux", "deny-webview-data-windows"}});
  return catalogue;
}

}  // namespace

// emplace keeps the first catalogue under a key. The row keys, "core" and "fs" are all distinct,
// so each catalogue is added once.
CatalogueMap build_permission_catalogues() {
  CatalogueMap catalogues;
  PermissionCatalogue core;
  core.default_set = default_set(texts(kCoreDefault));
  catalogues.emplace("core", std::move(core));
  for (const PairCatalogue& row : pair_catalogues()) catalogues.emplace(std::string(row.key), pair_catalogue(row));
  catalogues.emplace("fs", fs_catalogue());
  return catalogues;
}

}  // namespace manifest
