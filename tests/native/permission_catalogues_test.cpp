/*
 * Tests for the permission catalogues built by build_permission_catalogues and for resolving
 * capabilities against them with resolve_access_policy. The catalogues are built once and shared
 * by every test through catalogues(). Entries are looked up by key and identifier with at(), so a
 * missing catalogue or entry throws and fails the test. The tests check counts per catalogue, the
 * allow-/deny- naming of command permissions, the fs folder scopes and the sets that pair a
 * command group with a scope, and default sets. The resolution tests check which plugin commands a
 * capability allows or denies, which global scopes it receives, and that unknown references throw.
 */
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "manifest/access_policy.h"
#include "manifest/capability.h"
#include "manifest/permission_catalogues.h"
#include "test_names.h"

namespace {

using manifest::CatalogueMap;
using manifest::PermissionCatalogue;
using manifest::PermissionEntry;

const CatalogueMap& catalogues() {
  // A function-local static builds the map on first use only; every later call returns the same
  // object.
  static const CatalogueMap built = manifest::build_permission_catalogues();
  return built;
}

// at() throws std::out_of_range for an unknown key, which gtest reports as a failure of the
// calling test.
const PermissionCatalogue& catalogue(const std::string& key) { return catalogues().at(key); }

const PermissionEntry& permission(const std::string& key, const std::string& identifier) {
  return catalogue(key).permissions.at(identifier);
}

// Collects the "path" field of each allowed-scope value in order. An entry without an allowed
// scope gives an empty vector, and at() throws if a value has no "path".
std::vector<std::string> paths_of(const PermissionEntry& entry) {
  std::vector<std::string> out;
  if (entry.allowed_scope)
    for (const nlohmann::json& value : *entry.allowed_scope) out.push_back(value.at("path").get<std::string>());
  return out;
}

// One expected row per catalogue: how many permissions and sets it holds, and how many distinct
// commands its deny permissions name.
struct CountRow {
  std::string key;
  size_t permissions, sets, commands;
};

void PrintTo(const CountRow& r, std::ostream* os) { *os << r.key; }

class CatalogueCounts : public testing::TestWithParam<CountRow> {};

TEST_P(CatalogueCounts, HoldTheirPermissionsSetsAndCommands) {
  const CountRow& row = GetParam();
  const PermissionCatalogue& c = catalogue(row.key);
  EXPECT_EQ(c.permissions.size(), row.permissions);
  // Where a catalogue holds only allow/deny pairs, it has twice as many permissions as commands,
  // as core:app does with 28 and 14. fs also holds scopes and command groups, so its counts do not
  // pair up that way.
  EXPECT_EQ(c.sets.size(), row.sets);
  // Each command has exactly one deny permission.
  std::set<std::string> commands;
  // The set drops duplicates, so a command named by several deny entries is counted once.
  for (const auto& [id, entry] : c.permissions)
    commands.insert(entry.denied_commands.begin(), entry.denied_commands.end());
  EXPECT_EQ(commands.size(), row.commands);
  // ASSERT stops the test here if there is no default set, because the next line dereferences it.
  ASSERT_TRUE(c.default_set);
  EXPECT_EQ(c.default_set->identifier, "default");
}

// The "core" row is all zeros: that catalogue holds no entries, and its default set only names
// other catalogues' defaults.
INSTANTIATE_TEST_SUITE_P(Catalogues, CatalogueCounts,
                         testing::Values(CountRow{"core", 0, 0, 0}, CountRow{"core:app", 28, 0, 14},
                                         CountRow{"core:event", 8, 0, 4}, CountRow{"core:image", 10, 0, 5},
                                         CountRow{"core:menu", 44, 0, 22}, CountRow{"core:path", 16, 0, 8},
                                         CountRow{"core:resources", 2, 0, 1}, CountRow{"core:tray", 22, 0, 11},
                                         CountRow{"core:webview", 36, 0, 18}, CountRow{"core:window", 152, 0, 76},
                                         CountRow{"dialog", 10, 0, 5}, CountRow{"fs", 136, 151, 25},
                                         CountRow{"log", 2, 0, 1}, CountRow{"process", 4, 0, 2},
                                         CountRow{"updater", 8, 0, 4}),
                         [](const auto& info) {
                           // Test names may not contain ':', so each colon becomes an underscore,
                           // for example core:app gives core_app.
                           std::string name = info.param.key;
                           for (char& c : name)
                             if (c == ':') c = '_';
                           return name;
                         });

// The expected keys are in sorted order. The totals are the sums of the rows above: 478
// permissions, and 151 sets, all of them in fs.
TEST(PermissionCatalogues, FifteenCataloguesWithAllTheirEntries) {
  std::vector<std::string> keys;
  size_t permissions = 0, sets = 0;
  for (const auto& [key, c] : catalogues()) {
    keys.push_back(key);
    permissions += c.permissions.size();
    sets += c.sets.size();
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                                            "core:resources", "core:tray", "core:webview", "core:window", "dialog",
                                            "fs", "log", "process", "updater"}));
  EXPECT_EQ(permissions, 478u);
  EXPECT_EQ(sets, 151u);
}

// The core catalogue's default set names each core module's default by its qualified
// "core:<module>:default" form, in the order listed here, which is not sorted.
TEST(PermissionCatalogues, CoreHoldsOnlyTheQualifiedDefaultSetsOfItsModules) {
  const PermissionCatalogue& core = catalogue("core");
  EXPECT_TRUE(core.permissions.empty());
  EXPECT_TRUE(core.sets.empty());
  EXPECT_EQ(core.default_set->members,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));
}

// For each allow- or deny- identifier that carries commands, the first command is the identifier
// after its prefix with '-' turned into '_'; allow-set-fullscreen gives set_fullscreen. The
// entry's opposite command list must also be empty.
TEST(PermissionCatalogues, EveryPairMapsUnderscoresInTheIdentifierOnly) {
  for (const auto& [key, c] : catalogues()) {
    for (const auto& [id, entry] : c.permissions) {
      EXPECT_EQ(id, entry.identifier);
      for (const char* prefix : {"allow-", "deny-"}) {
        if (!id.starts_with(prefix)) continue;
        const bool allow = std::string(prefix) == "allow-";
        const auto& commands = allow ? entry.allowed_commands : entry.denied_commands;
        if (commands.empty()) continue;  // fs permissions that only carry scopes
        std::string command = id.substr(std::string(prefix).size());
        for (char& ch : command)
          if (ch == '-') ch = '_';
        // Only the first command is compared, because some allows list further commands after
        // their own, as allow-write-file adds open and write.
        EXPECT_EQ(commands.front(), command) << key << " " << id;
        EXPECT_TRUE((allow ? entry.denied_commands : entry.allowed_commands).empty()) << key << " " << id;
      }
    }
  }
}

TEST(PermissionCatalogues, NoEntryCarriesDescriptionPlatformsOrVersion) {
  for (const auto& [key, c] : catalogues()) {
    EXPECT_FALSE(c.global_scope_schema) << key;
    for (const auto& [id, entry] : c.permissions) {
      EXPECT_FALSE(entry.description) << key << " " << id;
      EXPECT_FALSE(entry.platforms) << key << " " << id;
      EXPECT_FALSE(entry.version) << key << " " << id;
      EXPECT_FALSE(entry.denied_scope) << key << " " << id;
    }
    // Sets carry an empty description string rather than none.
    for (const auto& [id, set] : c.sets) EXPECT_EQ(set.description, "") << key << " " << id;
  }
}

struct AllowRow {
  std::string key, identifier;
  std::vector<std::string> allowed;
};

void PrintTo(const AllowRow& r, std::ostream* os) { *os << r.key << " " << r.identifier; }

class AllowedCommands : public testing::TestWithParam<AllowRow> {};

// The lists are compared as vectors, so their order matters as well as their contents.
TEST_P(AllowedCommands, AreListedInOrder) {
  const AllowRow& row = GetParam();
  const PermissionEntry& entry = permission(row.key, row.identifier);
  EXPECT_EQ(entry.allowed_commands, row.allowed);
}

// Deny permissions allow nothing. allow-read-text-file-lines also grants its -next command. The fs
// groups without a prefix, such as read-dirs, read-meta and write-files, list several commands
// each, and "scope" allows none. The shell-version command name comes from a constant rather than
// from the identifier.
INSTANTIATE_TEST_SUITE_P(
    Permissions, AllowedCommands,
    testing::Values(AllowRow{"core:window", "allow-set-fullscreen", {"set_fullscreen"}},
                    AllowRow{"core:window", "deny-set-fullscreen", {}},
                    AllowRow{"core:app", std::string("allow-shell-version"), {manifest::kShellVersionCommand}},
                    AllowRow{"fs", "allow-read-text-file-lines", {"read_text_file_lines", "read_text_file_lines_next"}},
                    AllowRow{"fs", "allow-read-text-file-lines-next", {"read_text_file_lines_next"}},
                    AllowRow{"fs", "allow-write-file", {"write_file", "open", "write"}},
                    AllowRow{"fs", "deny-write-file", {}},
                    AllowRow{"fs", "read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}},
                    AllowRow{"fs", "read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}},
                    AllowRow{"fs",
                             "write-files",
                             {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
                              "write_text_file"}},
                    AllowRow{"fs", "create-app-specific-dirs", {"mkdir"}},
                    AllowRow{"fs",
                             "read-app-specific-dirs-recursive",
                             {"read_dir", "read_file", "read_text_file", "read_text_file_lines",
                              "read_text_file_lines_next", "exists"}},
                    AllowRow{"fs", "scope", {}}),
    PrintedName{});

// The wider allows grant extra commands, but their deny counterparts deny only the command named
// in the identifier.
TEST(PermissionCatalogues, DeniedCommandsOfTheWiderAllowsAreTheirOwn) {
  EXPECT_EQ(permission("fs", "deny-read-text-file-lines").denied_commands,
            std::vector<std::string>{"read_text_file_lines"});
  EXPECT_EQ(permission("fs", "deny-write-file").denied_commands, std::vector<std::string>{"write_file"});
}

// The test needs no other identifier to come between the base and its -next variant in the
// permissions' iteration order.
TEST(PermissionCatalogues, NextPermissionSortsRightAfterItsBase) {
  const auto& permissions = catalogue("fs").permissions;
  auto base = permissions.find("allow-read-text-file-lines");
  ASSERT_NE(base, permissions.end());
  EXPECT_EQ(std::next(base)->first, "allow-read-text-file-lines-next");
}

// These command groups carry no allowed scope of their own.
TEST(PermissionCatalogues, UnscopedGroupsAllowTheirCommandsOnly) {
  for (const char* id : {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "read-all", "write-all"})
    EXPECT_FALSE(permission("fs", id).allowed_scope) << id;
}

// The fs default set ends with the deny-default set. Its two members carry no commands and no
// allowed scope, so including it changes no access.
TEST(PermissionCatalogues, DenyDefaultDeniesNothing) {
  const auto& fs = catalogue("fs");
  EXPECT_EQ(fs.default_set->members,
            (std::vector<std::string>{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
  EXPECT_EQ(fs.sets.at("deny-default").members,
            (std::vector<std::string>{"deny-webview-data-linux", "deny-webview-data-windows"}));
  for (const char* id : {"deny-webview-data-linux", "deny-webview-data-windows"}) {
    const PermissionEntry& entry = permission("fs", id);
    EXPECT_TRUE(entry.allowed_commands.empty() && entry.denied_commands.empty() && !entry.allowed_scope) << id;
  }
}

struct ScopeRow {
  std::string identifier;
  std::vector<std::string> paths;
};

void PrintTo(const ScopeRow& r, std::ostream* os) { *os << r.identifier; }

class FolderScopes : public testing::TestWithParam<ScopeRow> {};

TEST_P(FolderScopes, AllowTheirFolderPatterns) {
  const PermissionEntry& entry = permission("fs", GetParam().identifier);
  EXPECT_TRUE(entry.allowed_commands.empty());
  EXPECT_EQ(paths_of(entry), GetParam().paths);
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, FolderScopes,
    testing::Values(ScopeRow{"scope-desktop", {"$DESKTOP", "$DESKTOP/*"}},
                    ScopeRow{"scope-desktop-index", {"$DESKTOP"}},
                    ScopeRow{"scope-desktop-recursive", {"$DESKTOP", "$DESKTOP/**"}},
                    ScopeRow{"scope-appcache-recursive", {"$APPCACHE", "$APPCACHE/**"}},
                    ScopeRow{"scope-localdata", {"$LOCALDATA", "$LOCALDATA/*"}},
                    ScopeRow{"scope-app-index", {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}},
                    ScopeRow{"scope-app",
                             {"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA",
                              "$APPLOCALDATA/*", "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}}),
    PrintedName{});

// Each folder set joins one command group with one scope entry. The loop then checks that every
// member of every fs set names a permission or another set in fs.
TEST(PermissionCatalogues, FolderSetsPairAGroupWithAScope) {
  const auto& sets = catalogue("fs").sets;
  const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
      {"allow-app-read", {"read-all", "scope-app"}},
      {"allow-home-meta", {"read-meta", "scope-home-index"}},
      {"allow-home-meta-recursive", {"read-meta", "scope-home-recursive"}},
      {"allow-cache-read-recursive", {"read-all", "scope-cache-recursive"}},
      {"allow-video-write", {"write-all", "scope-video"}},
      {"allow-picture-write-recursive", {"write-all", "scope-picture-recursive"}}};
  for (const auto& [id, members] : rows) EXPECT_EQ(sets.at(id).members, members) << id;
  // Every member names an entry of the same catalogue.
  for (const auto& [id, set] : sets)
    for (const std::string& member : set.members)
      EXPECT_TRUE(catalogue("fs").permissions.contains(member) || sets.contains(member)) << id << " " << member;
}

// The same identifier appears in several catalogues, so an entry is identified only by its
// catalogue key together with its identifier.
TEST(PermissionCatalogues, IdentifiersRepeatAcrossCatalogues) {
  for (const char* key : {"core:image", "core:menu", "core:tray"})
    EXPECT_TRUE(catalogue(key).permissions.contains("allow-new"));
  for (const char* key : {"core:menu", "core:tray", "core:window"})
    EXPECT_TRUE(catalogue(key).permissions.contains("allow-set-icon"));
}

// "core" is skipped because its default members are qualified names from other catalogues. Every
// other default member must be found in its own catalogue. For core modules, the allowed commands
// of each member found are summed, 88 in total; permissions.at would throw if a core default named
// a set.
TEST(PermissionCatalogues, DefaultSetsNameEntriesOfTheirOwnCatalogue) {
  size_t core_commands = 0;
  for (const auto& [key, c] : catalogues()) {
    if (key == "core") continue;
    for (const std::string& member : c.default_set->members) {
      const bool found = c.permissions.contains(member) || c.sets.contains(member);
      EXPECT_TRUE(found) << key << " " << member;
      if (found && key.starts_with("core:")) core_commands += c.permissions.at(member).allowed_commands.size();
    }
  }
  EXPECT_EQ(core_commands, 88u);
  // allow-shell-version is the third member of core:app's default set.
  EXPECT_EQ(catalogue("core:app").default_set->members.at(2), "allow-shell-version");
  EXPECT_EQ(catalogue("log").default_set->members, std::vector<std::string>{"allow-log"});
}

// Allowed commands are keyed as plugin:<catalogue>|<command>. The main window capability grants
// neither the log plugin's log command nor fs remove.
TEST(CapabilityResolution, LogServiceIsNotGranted) {
  const manifest::AccessPolicy resolved =
      manifest::resolve_access_policy(catalogues(), {manifest::main_window_capability()});
  EXPECT_FALSE(resolved.allowed.contains("plugin:log|log"));
  EXPECT_FALSE(resolved.allowed.contains("plugin:fs|remove"));
}

TEST(CapabilityResolution, FolderSetsGiveCommandsAndServiceWideScopes) {
  manifest::Capability capability{true, {"main"}, {}, {{"fs:allow-desktop-meta", {}, {}}, {"fs:deny-remove", {}, {}}}};
  const manifest::AccessPolicy resolved = manifest::resolve_access_policy(catalogues(), {capability});
  // allow-desktop-meta brings the six commands of read-meta. Its scope lands in the service-wide
  // scopes for fs, not in per-command scopes, and holds only $DESKTOP, as an -index scope does.
  EXPECT_EQ(resolved.allowed.size(), 6u);  // the commands of read-meta
  EXPECT_TRUE(resolved.allowed.contains("plugin:fs|size"));
  EXPECT_TRUE(resolved.denied.contains("plugin:fs|remove"));
  EXPECT_TRUE(resolved.scopes.empty());
  ASSERT_TRUE(resolved.global_scopes.contains("fs"));
  const std::vector<nlohmann::json> desktop = {{{"path", "$DESKTOP"}}};
  EXPECT_EQ(resolved.global_scopes.at("fs").allow, desktop);
}

TEST(CapabilityResolution, UnknownReferencesAreErrors) {
  // Three kinds of reference make resolution throw std::invalid_argument: an unknown identifier in
  // a known catalogue, an unknown catalogue, and a reference with no catalogue key.
  for (const char* reference : {"fs:allow-everything", "nosuch:default", "unqualified"}) {
    manifest::Capability capability{true, {"main"}, {}, {{reference, {}, {}}}};
    EXPECT_THROW(manifest::resolve_access_policy(catalogues(), {capability}), std::invalid_argument) << reference;
  }
}

}  // namespace
