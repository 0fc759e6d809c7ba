#include <gtest/gtest.h>

#include <set>

#include "manifest/access_policy.h"
#include "test_names.h"

namespace {

using manifest::AccessPolicy;
using manifest::build_access_policy;

const AccessPolicy& policy() {
  static const AccessPolicy built = build_access_policy();
  return built;
}

size_t grant_count(const manifest::GrantTable& table) {
  size_t n = 0;
  for (const auto& [key, grants] : table) n += grants.size();
  return n;
}

TEST(AccessPolicy, GrantsTheServiceCommandsOfTheMainWindow) {
  EXPECT_EQ(policy().allowed.size(), 107u);
  EXPECT_EQ(grant_count(policy().allowed), 134u);
  EXPECT_TRUE(policy().denied.empty());
  EXPECT_TRUE(policy().global_scopes.empty());
  EXPECT_FALSE(policy().check_own_commands);
}

struct ServiceRow {
  std::string service;
  std::vector<std::string> commands;  // in key order
};

TEST(AccessPolicy, KeysOfEachServiceInKeyOrder) {
  const std::vector<ServiceRow> rows = {
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
               manifest::kShellVersionCommand, "version"}},
      {"dialog", {"ask", "confirm", "message", "open", "save"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"fs", {"exists", "mkdir", "open", "read_dir", "read_file", "write", "write_file"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
      {"process", {"exit", "restart"}},
      {"resources", {"close"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
                "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
      {"updater", {"check", "download", "download_and_install", "install"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
                  "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
                  "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                  "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                  "primary_monitor", "scale_factor", "set_fullscreen", "theme", "title"}},
  };
  std::vector<std::string> expected;
  for (const ServiceRow& row : rows)
    for (const std::string& command : row.commands) expected.push_back("plugin:" + row.service + "|" + command);
  std::vector<std::string> actual;
  for (const auto& [key, grants] : policy().allowed) actual.push_back(key);
  EXPECT_EQ(actual, expected);  // the listed order is also the byte order of the keys
}

TEST(AccessPolicy, GrantsPerKey) {
  std::map<size_t, size_t> keys_by_grants;
  for (const auto& [key, grants] : policy().allowed) {
    ++keys_by_grants[grants.size()];
    const bool window = key.starts_with("plugin:window|");
    if (key == "plugin:window|is_fullscreen") EXPECT_EQ(grants.size(), 3u) << key;
    else if (window && key != "plugin:window|set_fullscreen") EXPECT_EQ(grants.size(), 2u) << key;
    else EXPECT_EQ(grants.size(), 1u) << key;
  }
  EXPECT_EQ(keys_by_grants, (std::map<size_t, size_t>{{1, 81}, {2, 25}, {3, 1}}));
}

TEST(AccessPolicy, EveryGrantIsLocalToTheMainWindow) {
  for (const auto& [key, grants] : policy().allowed) {
    for (const manifest::CommandGrant& grant : grants) {
      EXPECT_TRUE(grant.context.local) << key;
      ASSERT_EQ(grant.windows.size(), 1u) << key;
      EXPECT_EQ(grant.windows[0].text(), "main") << key;
      EXPECT_TRUE(grant.webviews.empty()) << key;
      EXPECT_EQ(grant.scope_id.has_value(), key.starts_with("plugin:fs|")) << key;
    }
  }
}

TEST(AccessPolicy, FileSystemScopes) {
  const std::map<std::string, uint64_t> scope_of = {
      {"plugin:fs|read_file", 1}, {"plugin:fs|read_dir", 2}, {"plugin:fs|write_file", 3}, {"plugin:fs|open", 3},
      {"plugin:fs|write", 3},     {"plugin:fs|mkdir", 4},    {"plugin:fs|exists", 5}};
  for (const auto& [key, id] : scope_of) {
    ASSERT_TRUE(policy().allowed.contains(key)) << key;
    EXPECT_EQ(policy().allowed.at(key).at(0).scope_id, id) << key;
  }
  auto values = [](std::initializer_list<const char*> patterns) {
    std::vector<nlohmann::json> out;
    for (const char* p : patterns) out.push_back({{"path", p}});
    return out;
  };
  // Reading, listing and testing also reach below the cache directory, which lies under ~/.cache.
  const std::map<uint64_t, manifest::PathScope> expected = {
      {1, {values({"**", "$CACHE/**"}), {}}}, {2, {values({"**", "$CACHE/**"}), {}}},
      {3, {values({"$CACHE/**"}), {}}},       {4, {values({"$CACHE/**"}), {}}},
      {5, {values({"**", "$CACHE/**"}), {}}}};
  EXPECT_EQ(policy().scopes, expected);
}

TEST(AccessPolicy, VersionQueryNameSortsWhereTheApplicationKeysPlaceIt) {
  const std::string query = std::string("plugin:app|") + manifest::kShellVersionCommand;
  EXPECT_GT(query, "plugin:app|remove_listener");
  EXPECT_LT(query, "plugin:app|version");
}

struct LabelRow {
  const char* pattern;
  const char* label;
  bool matches;
};

void PrintTo(const LabelRow& r, std::ostream* os) { *os << r.pattern << " " << r.label; }

class LabelPatternTest : public testing::TestWithParam<LabelRow> {};

TEST_P(LabelPatternTest, MatchesLabelsAsGlobs) {
  const LabelRow& row = GetParam();
  EXPECT_EQ(manifest::LabelPattern(row.pattern).matches(row.label), row.matches) << row.pattern << " / " << row.label;
}

INSTANTIATE_TEST_SUITE_P(Labels, LabelPatternTest,
                         testing::Values(LabelRow{"main", "main", true}, LabelRow{"main", "Main", false},
                                         LabelRow{"main", "main2", false}, LabelRow{"main", "", false},
                                         LabelRow{"ma*", "main", true}, LabelRow{"m?in", "main", true},
                                         LabelRow{"*", "settings", true}),
    PrintedName{});

}  // namespace
