#include "manifest/access_policy.h"

#include <string_view>

#include <glib.h>

namespace manifest {

LabelPattern::LabelPattern(std::string text)
    : text_(std::move(text)), compiled_(g_pattern_spec_new(text_.c_str()), g_pattern_spec_free) {}

bool LabelPattern::matches(const std::string& label) const {
  return g_pattern_spec_match_string(compiled_.get(), label.c_str());
}

namespace {

struct GrantRow {
  std::string_view service;
  std::vector<std::string_view> commands;
  int grants_per_key;
};

// The window service's queries. They are granted twice: once through the core default set and once
// through the window default set, which the main window's capability both names.
const std::vector<std::string_view> kWindowQueries = {
    "available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
    "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
    "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
    "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
    "outer_size", "primary_monitor", "scale_factor", "theme", "title"};

std::vector<GrantRow> unscoped_rows() {
  return {
      {"app",
       {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
        kShellVersionCommand, "version"},
       1},
      {"dialog", {"ask", "confirm", "message", "open", "save"}, 1},
      {"event", {"emit", "emit_to", "listen", "unlisten"}, 1},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}, 1},
      {"menu",
       {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
        "set_checked", "set_enabled", "set_icon", "set_text", "text"},
       1},
      {"path",
       {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"},
       1},
      {"process", {"exit", "restart"}, 1},
      {"resources", {"close"}, 1},
      {"tray",
       {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"},
       1},
      {"updater", {"check", "download", "download_and_install", "install"}, 1},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}, 1},
      {"window", kWindowQueries, 2},
      {"window", {"is_fullscreen", "set_fullscreen"}, 1},
  };
}

struct ScopedGrant {
  std::string_view command;
  uint64_t scope_id;
};

const ScopedGrant kFsGrants[] = {
    {"read_file", 1}, {"read_dir", 2}, {"write_file", 3}, {"open", 3},
    {"write", 3},     {"mkdir", 4},    {"exists", 5},
};

nlohmann::json path_value(std::string_view pattern) { return {{"path", pattern}}; }

CommandGrant main_window_grant(std::optional<uint64_t> scope_id) {
  return CommandGrant{ExecutionContext{}, {LabelPattern("main")}, {}, scope_id};
}

std::string command_key(std::string_view service, std::string_view command) {
  return "plugin:" + std::string(service) + "|" + std::string(command);
}

}  // namespace

AccessPolicy build_access_policy() {
  AccessPolicy policy;
  for (const GrantRow& row : unscoped_rows())
    for (std::string_view command : row.commands)
      for (int i = 0; i < row.grants_per_key; ++i)
        policy.allowed[command_key(row.service, command)].push_back(main_window_grant(std::nullopt));
  for (const ScopedGrant& grant : kFsGrants)
    policy.allowed[command_key("fs", grant.command)].push_back(main_window_grant(grant.scope_id));

  // Reading, listing and testing anywhere, and also below the cache directory: it lies under
  // ~/.cache, whose leading "." no wildcard matches. Writing and creating folders: only below it.
  const PathScope anywhere{{path_value("**"), path_value("$CACHE/**")}, {}};
  const PathScope cache_only{{path_value("$CACHE/**")}, {}};
  policy.scopes = {{1, anywhere}, {2, anywhere}, {3, cache_only}, {4, cache_only}, {5, anywhere}};
  return policy;
}

}  // namespace manifest
