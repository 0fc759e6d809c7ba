/*
 * Checks the access policy built from the permission catalogues: its totals, that each key holds
 * as many grants as the catalogues name, that edits to the catalogues reach it, that each grant is
 * local to the main window, the file-system scopes, and glob matching of labels. policy() builds
 * the program's policy once, and every test but FollowsTheCatalogues reads that one copy; that
 * test builds its own from an edited copy of the catalogues.
 */
#include <gtest/gtest.h>

#include <map>

#include "manifest/access_policy.h"
#include "test_names.h"

namespace {

using manifest::AccessPolicy;
using manifest::build_access_policy;

const AccessPolicy& policy() {
  // A function-local static is built on the first call only, so the tests share one policy and
  // none of them may change it.
  static const AccessPolicy built = build_access_policy();
  return built;
}

// The policy maps each command key to a list of grants, so the total sums the list lengths.
size_t grant_count(const manifest::GrantTable& table) {
  size_t n = 0;
  for (const auto& [key, grants] : table) n += grants.size();
  return n;
}

TEST(AccessPolicy, GrantsTheServiceCommandsOfTheMainWindow) {
  EXPECT_EQ(policy().allowed.size(), 107u);
  // These totals agree with GrantsPerKey: 81 + 25 + 1 = 107 keys, and 81×1 + 25×2 + 1×3 = 134
  // grants.
  EXPECT_EQ(grant_count(policy().allowed), 134u);
  EXPECT_TRUE(policy().denied.empty());
  EXPECT_TRUE(policy().global_scopes.empty());
  EXPECT_FALSE(policy().check_own_commands);
}

// The grants each key should hold, counted straight from the catalogues: one for every time a
// permission that the main window's capability names (directly or through a default set) allows
// the key's command.
std::map<std::string, size_t> grants_named_by_the_capability(const manifest::CatalogueMap& catalogues) {
  std::map<std::string, size_t> grants;
  auto grant = [&](const std::string& catalogue_key, const std::vector<std::string>& identifiers) {
    // "core:" has five characters, so "core:window" gives "plugin:window|" while "fs" stays
    // "plugin:fs|".
    const std::string service = catalogue_key.starts_with("core:") ? catalogue_key.substr(5) : catalogue_key;
    const std::string command_prefix = "plugin:" + service + "|";
    // at() throws std::out_of_range for a catalogue or permission that is not there, so a wrong
    // name fails the test instead of counting nothing.
    for (const std::string& identifier : identifiers)
      for (const std::string& command : catalogues.at(catalogue_key).permissions.at(identifier).allowed_commands)
        ++grants[command_prefix + command];
  };
  auto grant_default = [&](const std::string& catalogue_key) {
    grant(catalogue_key, catalogues.at(catalogue_key).default_set->members);
  };
  // The part of each member after its last colon is dropped, so a member "a:b:c" reaches the
  // default set of catalogue "a:b".
  for (const std::string& member : catalogues.at("core").default_set->members)
    grant_default(member.substr(0, member.rfind(':')));
  grant_default("core:window");
  // A key is counted once for each permission that allows it, which is how
  // "plugin:window|is_fullscreen" comes to hold three grants.
  grant("core:window", {"allow-is-fullscreen", "allow-set-fullscreen"});
  for (const char* key : {"dialog", "process", "updater"}) grant_default(key);
  grant("fs", {"allow-read-file", "allow-read-dir", "allow-write-file", "allow-mkdir", "allow-exists"});
  return grants;
}

TEST(AccessPolicy, HoldsExactlyTheGrantsOfTheCataloguesThatTheMainWindowNames) {
  std::map<std::string, size_t> actual;
  // Only the number of grants per key is compared, not what the grants hold.
  for (const auto& [key, grants] : policy().allowed) actual[key] = grants.size();
  EXPECT_EQ(actual, grants_named_by_the_capability(manifest::build_permission_catalogues()));
}

// A command added to a service's default set reaches the policy with no second list to edit.
TEST(AccessPolicy, FollowsTheCatalogues) {
  manifest::CatalogueMap catalogues = manifest::build_permission_catalogues();
  // Both edits are needed: the new member of the default set names a permission, and that
  // permission allows the command.
  catalogues.at("core:event").default_set->members.push_back("allow-new-command");
  catalogues.at("core:event").permissions["allow-new-command"].allowed_commands = {"new_command"};
  const AccessPolicy derived = build_access_policy(catalogues);
  ASSERT_TRUE(derived.allowed.contains("plugin:event|new_command"));
  // "new_command" is not yet a key, so the policy gains exactly one key.
  EXPECT_EQ(derived.allowed.size(), policy().allowed.size() + 1);
}

TEST(AccessPolicy, GrantsPerKey) {
  std::map<size_t, size_t> keys_by_grants;
  for (const auto& [key, grants] : policy().allowed) ++keys_by_grants[grants.size()];
  EXPECT_EQ(keys_by_grants, (std::map<size_t, size_t>{{1, 81}, {2, 25}, {3, 1}}));
  EXPECT_EQ(policy().allowed.at("plugin:window|is_fullscreen").size(), 3u);
  EXPECT_EQ(policy().allowed.at("plugin:window|set_fullscreen").size(), 1u);
}

TEST(AccessPolicy, EveryGrantIsLocalToTheMainWindow) {
  for (const auto& [key, grants] : policy().allowed) {
    for (const manifest::CommandGrant& grant : grants) {
      EXPECT_TRUE(grant.context.local) << key;
      ASSERT_EQ(grant.windows.size(), 1u) << key;
      EXPECT_EQ(grant.windows[0].text(), "main") << key;
      EXPECT_TRUE(grant.webviews.empty()) << key;
      // Only file-system grants carry a scope id.
      EXPECT_EQ(grant.scope_id.has_value(), key.starts_with("plugin:fs|")) << key;
    }
  }
}

TEST(AccessPolicy, FileSystemScopes) {
  // Several commands share one scope: open and write use the same scope 3 as write_file.
  const std::map<std::string, uint64_t> scope_of = {
      {"plugin:fs|read_file", 1}, {"plugin:fs|read_dir", 2}, {"plugin:fs|write_file", 3}, {"plugin:fs|open", 3},
      {"plugin:fs|write", 3},     {"plugin:fs|mkdir", 4},    {"plugin:fs|exists", 5}};
  for (const auto& [key, id] : scope_of) {
    ASSERT_TRUE(policy().allowed.contains(key)) << key;
    EXPECT_EQ(policy().allowed.at(key).at(0).scope_id, id) << key;
  }
  // Each scope entry is a JSON object {"path": pattern}.
  auto values = [](std::initializer_list<const char*> patterns) {
    std::vector<nlohmann::json> out;
    for (const char* p : patterns) out.push_back({{"path", p}});
    return out;
  };
  // Reading, listing and testing also reach below the cache directory, which lies under ~/.cache.
  const std::map<uint64_t, manifest::PathScope> expected = {{1, {values({"**", "$CACHE/**"}), {}}},
                                                            {2, {values({"**", "$CACHE/**"}), {}}},
                                                            {3, {values({"$CACHE/**"}), {}}},
                                                            {4, {values({"$CACHE/**"}), {}}},
                                                            {5, {values({"**", "$CACHE/**"}), {}}}};
  EXPECT_EQ(policy().scopes, expected);
}

TEST(AccessPolicy, VersionQueryNameSortsWhereTheApplicationKeysPlaceIt) {
  const std::string query = std::string("plugin:app|") + manifest::kShellVersionCommand;
  // std::string compares byte by byte, so the command name must sort after "remove_listener" and
  // before "version".
  EXPECT_GT(query, "plugin:app|remove_listener");
  EXPECT_LT(query, "plugin:app|version");
}

struct LabelRow {
  const char* pattern;
  const char* label;
  bool matches;
};

// gtest prints a failing row by its pattern and label instead of its raw bytes.
void PrintTo(const LabelRow& r, std::ostream* os) { *os << r.pattern << " " << r.label; }

class LabelPatternTest : public testing::TestWithParam<LabelRow> {};

TEST_P(LabelPatternTest, MatchesLabelsAsGlobs) {
  const LabelRow& row = GetParam();
  EXPECT_EQ(manifest::LabelPattern(row.pattern).matches(row.label), row.matches) << row.pattern << " / " << row.label;
}

// The rows cover case, whole-label matching, an empty label, and the wildcards '*' and '?'.
INSTANTIATE_TEST_SUITE_P(Labels, LabelPatternTest,
                         testing::Values(LabelRow{"main", "main", true}, LabelRow{"main", "Main", false},
                                         LabelRow{"main", "main2", false}, LabelRow{"main", "", false},
                                         LabelRow{"ma*", "main", true}, LabelRow{"m?in", "main", true},
                                         LabelRow{"*", "settings", true}),
                         PrintedName{});

}  // namespace
