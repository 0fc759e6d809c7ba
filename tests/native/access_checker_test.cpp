/*
 * Exercises the path-pattern matcher, the access checker and path preparation against temporary
 * trees of files and symlinks built with TempTree. A PathPattern pairs a literal prefix with a
 * glob and is matched against absolute paths. An AccessChecker is built from an access policy and
 * a cache folder; matching_grants picks the grants for a command key, window and origin, and
 * decide_path judges a path under those grants on its prepared, link-resolved form. The fixture's
 * links lead out of the cache or into hidden folders, so these tests show that a link is judged
 * where it leads. Picked, dropped and denied paths and concurrent additions to the allowed set are
 * covered too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "fs_fixture.h"
#include "manifest/access_policy.h"
#include "manifest/capability.h"
#include "manifest/permission_catalogues.h"
#include "shell/access.h"
#include "shell/path_pattern.h"
#include "shell/path_preparation.h"
#include "test_names.h"

namespace {

using shell::AccessChecker;
using shell::PathPattern;

// One case for PathPattern: the literal part, the glob part, an absolute path and whether that
// path must match.
struct PatternRow {
  const char* literal;
  const char* glob;
  const char* path;
  bool matches;
};

// Lets gtest print a failing row as its literal, glob and path instead of its raw bytes.
void PrintTo(const PatternRow& r, std::ostream* os) { *os << r.literal << " " << r.glob << " " << r.path; }

class PathPatternTest : public testing::TestWithParam<PatternRow> {};

// Each row builds a fresh pattern, and the message names both parts so the failing row can be
// picked out from the list.
TEST_P(PathPatternTest, Matches) {
  const PatternRow& row = GetParam();
  EXPECT_EQ(PathPattern(row.literal, row.glob).matches(row.path), row.matches)
      << "'" << row.literal << "' + '" << row.glob << "' against " << row.path;
}

// The rows also hold that "/a" with "*" refuses "/a" itself, since "*" must take one whole
// component, and that "**" refuses "..", so a path must be normalised before it is matched.
INSTANTIATE_TEST_SUITE_P(
    Patterns, PathPatternTest,
    testing::Values(
        // "**" spans any number of whole components, none beginning with "."
        PatternRow{"", "**", "/", true}, PatternRow{"", "**", "/home/u/a.jpg", true},
        PatternRow{"", "**", "/home/u/.cache/a.jpg", false}, PatternRow{"", "**", "/home/u/.a.jpg", false},
        PatternRow{"", "**", "/home/u/..", false},
        // a literal part spells out its dots; what follows it is judged by the glob
        PatternRow{"/home/u/.cache", "**", "/home/u/.cache", true},
        PatternRow{"/home/u/.cache", "**", "/home/u/.cache/com.varlo.viewer/heic-cache/1.jpg", true},
        PatternRow{"/home/u/.cache", "**", "/home/u/.cache/.hidden/1.jpg", false},
        PatternRow{"/home/u/.cache", "**", "/home/u/.cache-other/1.jpg", false},
        PatternRow{"/home/u/.cache", "**", "/home/u", false},
        // letters compare exactly, as the file system does: ~/.Cache is another folder than ~/.cache
        PatternRow{"/home/u/.cache", "**", "/HOME/u/.Cache/x", false},
        PatternRow{"/a/Photo.JPG", "", "/a/photo.jpg", false}, PatternRow{"", "/a/*.JPG", "/a/x.jpg", false},
        PatternRow{"", "/a/*.jpg", "/a/X.jpg", true},
        // "*" and "?" stay within one component
        PatternRow{"/a", "*", "/a/b", true}, PatternRow{"/a", "*", "/a/b/c", false}, PatternRow{"/a", "*", "/a", false},
        PatternRow{"/a", "*", "/a/.b", false}, PatternRow{"/a", ".*", "/a/.b", true},
        PatternRow{"", "/a/*.jpg", "/a/x.y.jpg", true}, PatternRow{"", "/a/?.jpg", "/a/xy.jpg", false},
        PatternRow{"", "/a/b?c", "/a/b.c", true}, PatternRow{"", "/a/?bc", "/a/.bc", false},
        // wildcard characters in the literal part are plain characters
        PatternRow{"/a/[x]*?", "", "/a/[x]*?", true}, PatternRow{"/a/[x]*?", "", "/a/xyz", false},
        PatternRow{"/c*che", "**", "/cache/x", false}, PatternRow{"/c*che", "**", "/c*che/x", true}),
    PrintedName{});

// A home folder whose cache folder lies under ".cache", beside ordinary and hidden folders.
class AccessCheckerTest : public testing::Test {
 protected:
  // The tree mixes visible, hidden and cache files with links: to-hidden.jpg goes from a visible
  // folder into a hidden one, escape.jpg, linkdir and dangling-dir leave the cache, and stays.jpg
  // stays inside it. The checker is built last, with home/.cache as its cache folder.
  void SetUp() override {
    tree.folder("home/.cache");
    tree.file("home/pics/a.jpg");
    tree.file("home/pics/.dot.jpg");
    tree.file("home/.hidden/secret.jpg");
    tree.file("home/.hidden/.deeper.jpg");
    tree.file("home/.hidden/sub/x.jpg");
    tree.file("home/.hidden/other.jpg");
    tree.file("home/.cache/com.varlo.viewer/heic-cache/1.jpg");
    tree.link("home/pics/to-hidden.jpg", "../.hidden/secret.jpg");
    tree.link("home/pics/to-pic.jpg", "a.jpg");
    // Neither outside.jpg nor fresh.jpg is ever created, so escape.jpg and stays.jpg dangle; only
    // where their targets lie decides whether a write through them stays in the cache.
    tree.link("home/.cache/escape.jpg", tree.at("home/outside.jpg"));
    tree.link("home/.cache/stays.jpg", tree.at("home/.cache/fresh.jpg"));
    tree.link("home/.cache/linkdir", tree.at("home/pics"));
    tree.link("home/.cache/dangling-dir", tree.at("home/nowhere"));
    checker = std::make_unique<AccessChecker>(manifest::build_access_policy(), tree.at("home/.cache"));
  }

  // The grants the main window gets for an fs command on its own origin; every path test asks with
  // these same arguments.
  std::vector<const manifest::CommandGrant*> grants(const std::string& command) const {
    return checker->matching_grants("plugin:fs|" + command, "main", "main", true);
  }

  // "$CACHE/x" and "$HOME/x" stand for paths in the tree; anything else is used as written.
  std::string expand(const std::string& path) const {
    // "$CACHE" is six characters and "$HOME" five, so the rest keeps its leading "/":
    // "$CACHE/x.jpg" becomes tree.at("home/.cache") + "/x.jpg".
    if (path.starts_with("$CACHE")) return tree.at("home/.cache") + path.substr(6);
    if (path.starts_with("$HOME")) return tree.at("home") + path.substr(5);
    return path;
  }

  // A path counts as allowed when decide_path reports no error; the prepared path it also returns
  // is not looked at here.
  bool allowed(const std::string& command, const std::string& path) const {
    return !checker->decide_path(expand(path), grants(command)).error.has_value();
  }

  TempTree tree;
  std::unique_ptr<AccessChecker> checker;
};

// A command key and the number of grants the main window gets for it.
struct KeyRow {
  const char* key;
  size_t grants;  // 0: refused
};

void PrintTo(const KeyRow& r, std::ostream* os) { *os << r.key; }

class CommandKeys : public AccessCheckerTest, public testing::WithParamInterface<KeyRow> {};

TEST_P(CommandKeys, AreGrantedExactly) {
  // Only the count is compared, so is_fullscreen expecting 3 means three separate grants match
  // that one key.
  EXPECT_EQ(checker->matching_grants(GetParam().key, "main", "main", true).size(), GetParam().grants) << GetParam().key;
}

INSTANTIATE_TEST_SUITE_P(Keys, CommandKeys,
                         testing::Values(KeyRow{"plugin:fs|read_file", 1}, KeyRow{"plugin:fs|write_file", 1},
                                         KeyRow{"plugin:app|version", 1}, KeyRow{"plugin:dialog|open", 1},
                                         KeyRow{"plugin:path|resolve_directory", 1},
                                         KeyRow{"plugin:process|restart", 1},
                                         KeyRow{"plugin:updater|download_and_install", 1},
                                         KeyRow{"plugin:event|listen", 1}, KeyRow{"plugin:window|is_fullscreen", 3},
                                         KeyRow{"plugin:window|set_fullscreen", 1}, KeyRow{"plugin:window|title", 2},
                                         // not granted
                                         KeyRow{"plugin:fs|remove", 0}, KeyRow{"plugin:fs|read_text_file", 0},
                                         KeyRow{"plugin:log|log", 0}, KeyRow{"plugin:window|close", 0},
                                         KeyRow{"plugin:window|create", 0}, KeyRow{"plugin:webview|create_webview", 0},
                                         KeyRow{"plugin:app|app_hide", 0}, KeyRow{"rotate_image", 0}, KeyRow{"", 0},
                                         KeyRow{"plugin:fs|", 0},
                                         // keys compare exactly
                                         KeyRow{"plugin:FS|read_file", 0}, KeyRow{"plugin:fs|Read_File", 0},
                                         KeyRow{"Plugin:fs|read_file", 0}, KeyRow{"plugin:fs|read_file ", 0},
                                         KeyRow{"plugin:fs|read-file", 0}),
                         PrintedName{});

// Only the second argument must be exactly "main", so "mainx" and "settings" get nothing. The
// third argument may differ without losing grants, and false as the last argument refuses
// everything.
TEST_F(AccessCheckerTest, OnlyTheMainWindowOnTheOwnOriginIsGranted) {
  EXPECT_FALSE(checker->matching_grants("plugin:fs|read_file", "main", "other-view", true).empty());
  EXPECT_TRUE(checker->matching_grants("plugin:fs|read_file", "settings", "main", true).empty());
  EXPECT_TRUE(checker->matching_grants("plugin:fs|read_file", "main", "main", false).empty());
  EXPECT_TRUE(checker->matching_grants("plugin:window|is_fullscreen", "mainx", "main", true).empty());
}

// An fs command without its "plugin:fs|" prefix, a path that may hold $CACHE or $HOME, and the
// expected verdict.
struct PathRow {
  const char* command;
  const char* path;
  bool allowed;
};

void PrintTo(const PathRow& r, std::ostream* os) { *os << r.command << " " << r.path; }

class PathScopes : public AccessCheckerTest, public testing::WithParamInterface<PathRow> {};

TEST_P(PathScopes, AreJudgedOnThePreparedPath) {
  EXPECT_EQ(allowed(GetParam().command, GetParam().path), GetParam().allowed)
      << GetParam().command << " " << GetParam().path;
}

// "$HOME/.hidden/../pics/a.jpg" passes because the ".." is resolved before hidden components are
// judged. read_dir on "$CACHE/linkdir" passes because the link lands in the readable home/pics,
// while writes through the same link are refused because they land outside the cache. Relative and
// empty paths are always refused.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathScopes,
    testing::Values(
        // writing and creating folders only below the cache directory
        PathRow{"write_file", "$CACHE/com.varlo.viewer/heic-cache/thumb_v2_1.jpg", true},
        PathRow{"write_file", "$CACHE/com.varlo.viewer/heic-cache/1.jpg", true},
        PathRow{"write_file", "$HOME/pics/new.jpg", false}, PathRow{"write_file", "$HOME/pics/a.jpg", false},
        PathRow{"write", "$HOME/pics/a.jpg", false}, PathRow{"open", "$CACHE/x.jpg", true},
        PathRow{"mkdir", "$CACHE/com.varlo.viewer/new/deeper", true}, PathRow{"mkdir", "$CACHE", true},
        PathRow{"mkdir", "$HOME/newfolder", false},
        // climbing out of the cache
        PathRow{"mkdir", "$CACHE/../x", false}, PathRow{"write_file", "$CACHE/../x", false},
        PathRow{"write_file", "$CACHE/com.varlo.viewer/../../pics/a.jpg", false},
        PathRow{"read_file", "$CACHE/../missing", false},
        // reading, listing and testing: anywhere without a hidden component, and below the cache
        PathRow{"read_file", "$HOME/pics/a.jpg", true}, PathRow{"read_dir", "$HOME/pics", true},
        PathRow{"exists", "$HOME/pics/missing.jpg", true},
        PathRow{"read_file", "$CACHE/com.varlo.viewer/heic-cache/1.jpg", true},
        PathRow{"read_dir", "$CACHE/com.varlo.viewer/heic-cache", true},
        PathRow{"exists", "$CACHE/com.varlo.viewer", true},
        PathRow{"exists", "$CACHE/com.varlo.viewer/heic-cache/missing.jpg", true}, PathRow{"read_file", "/", true},
        PathRow{"read_file", "$HOME/pics/./a.jpg", true}, PathRow{"read_file", "$HOME/.hidden/../pics/a.jpg", true},
        // hidden folders and files are refused
        PathRow{"read_file", "$HOME/.hidden/secret.jpg", false}, PathRow{"read_file", "$HOME/pics/.dot.jpg", false},
        PathRow{"read_dir", "$HOME/.hidden", false}, PathRow{"exists", "$HOME/.hidden", false},
        PathRow{"exists", "$HOME/.hidden/nothing", false}, PathRow{"read_dir", "$HOME/.hidden/sub", false},
        PathRow{"read_file", "$CACHE/.x/1.jpg", false},
        // links are judged by their targets
        PathRow{"read_file", "$HOME/pics/to-hidden.jpg", false}, PathRow{"read_file", "$HOME/pics/to-pic.jpg", true},
        PathRow{"write_file", "$CACHE/escape.jpg", false}, PathRow{"write_file", "$CACHE/stays.jpg", true},
        PathRow{"write_file", "$CACHE/linkdir/new.jpg", false}, PathRow{"mkdir", "$CACHE/linkdir/sub", false},
        PathRow{"write_file", "$CACHE/dangling-dir/new.jpg", false}, PathRow{"read_dir", "$CACHE/linkdir", true},
        // paths that cannot be judged
        PathRow{"read_file", "pics/a.jpg", false}, PathRow{"read_file", "", false}),
    PrintedName{});

// The error text carries the path exactly as it was passed, not its prepared form, and a relative
// path gets the same message.
TEST_F(AccessCheckerTest, RefusalNamesThePathAsGiven) {
  const std::string path = tree.at("home/.hidden/secret.jpg");
  EXPECT_EQ(checker->decide_path(path, grants("read_file")).error, "forbidden path: " + path);
  EXPECT_EQ(checker->decide_path("relative", grants("read_file")).error, "forbidden path: relative");
}

// "nothing" matches no grant, and the version grant has no path scope, so both refuse every path.
TEST_F(AccessCheckerTest, CommandsWithoutScopeAllowNoPath) {
  EXPECT_FALSE(allowed("nothing", "$HOME/pics/a.jpg"));  // no grants at all
  const auto version = checker->matching_grants("plugin:app|version", "main", "main", true);
  EXPECT_TRUE(checker->decide_path(tree.at("home/pics/a.jpg"), version).error.has_value());
}

// Besides its verdict, decide_path returns the link-resolved path; for stays.jpg, whose target
// does not exist, that path is the target itself.
TEST_F(AccessCheckerTest, ActsOnThePreparedPath) {
  const shell::PathDecision decision = checker->decide_path(tree.at("home/pics/to-pic.jpg"), grants("read_file"));
  EXPECT_EQ(decision.path, tree.at("home/pics/a.jpg"));
  EXPECT_FALSE(decision.error);
  EXPECT_EQ(checker->decide_path(tree.at("home/.cache/stays.jpg"), grants("write_file")).path,
            tree.at("home/.cache/fresh.jpg"));
}

// Picking a file adds that one path to what reading accepts. Its hidden folder stays unlistable,
// its siblings stay refused, and links that lead to it now pass.
TEST_F(AccessCheckerTest, PickedFileInsideAHiddenFolderIsReadableButItsFolderIsNotListable) {
  checker->allow_picked_file(tree.at("home/.hidden/secret.jpg"));
  EXPECT_TRUE(allowed("read_file", "$HOME/.hidden/secret.jpg"));
  EXPECT_TRUE(allowed("exists", "$HOME/.hidden/secret.jpg"));
  EXPECT_FALSE(allowed("read_dir", "$HOME/.hidden"));
  EXPECT_FALSE(allowed("read_file", "$HOME/.hidden/other.jpg"));
  // Links to the picked file now lead somewhere allowed.
  EXPECT_TRUE(allowed("read_file", "$HOME/pics/to-hidden.jpg"));
}

// A picked folder may be listed and its visible direct entries read, but dotted entries and deeper
// levels stay refused.
TEST_F(AccessCheckerTest, PickedHiddenFolderIsListableWithItsVisibleEntries) {
  checker->allow_picked_folder(tree.at("home/.hidden"));
  EXPECT_TRUE(allowed("read_dir", "$HOME/.hidden"));
  EXPECT_TRUE(allowed("read_file", "$HOME/.hidden/secret.jpg"));
  EXPECT_FALSE(allowed("read_file", "$HOME/.hidden/.deeper.jpg"));
  EXPECT_FALSE(allowed("read_file", "$HOME/.hidden/sub/x.jpg"));  // direct entries only
}

// A dropped folder opens everything visible below it to both reading and writing, at any depth.
// Dropping a hidden file opens that file alone.
TEST_F(AccessCheckerTest, DroppedFolderAllowsEverythingVisibleBelowIt) {
  checker->allow_dropped(tree.at("home/.hidden"));
  EXPECT_TRUE(allowed("read_file", "$HOME/.hidden/sub/x.jpg"));
  EXPECT_TRUE(allowed("write_file", "$HOME/.hidden/sub/new.jpg"));
  EXPECT_FALSE(allowed("read_file", "$HOME/.hidden/.deeper.jpg"));
  checker->allow_dropped(tree.at("home/pics/.dot.jpg"));
  EXPECT_TRUE(allowed("read_file", "$HOME/pics/.dot.jpg"));
}

// The main window's policy denies nothing, but the catalogues hold a denying permission for each
// command and a capability's permission may name paths to deny: a denial wins over every grant.
TEST_F(AccessCheckerTest, DenialsWinOverTheGrantsThatAllow) {
  tree.file("home/pics/b.jpg");
  manifest::Capability capability = manifest::main_window_capability();
  // This denial carries no scopes and takes away every write_file grant, while mkdir keeps its own
  // grant.
  capability.permissions.push_back({"fs:deny-write-file", {}, {}});
  // Its second scope list names a.jpg, which reading must then refuse even though its first list
  // holds "**".
  capability.permissions.push_back(
      {"fs:allow-read-file", {{{"path", "**"}}}, {{{"path", tree.at("home/pics/a.jpg")}}}});
  // Replaces the checker made in SetUp with one resolved from the catalogues and this single
  // capability.
  checker = std::make_unique<AccessChecker>(
      manifest::resolve_access_policy(manifest::build_permission_catalogues(), {capability}), tree.at("home/.cache"));

  EXPECT_TRUE(grants("write_file").empty());
  EXPECT_FALSE(grants("mkdir").empty());
  EXPECT_FALSE(allowed("read_file", "$HOME/pics/a.jpg"));       // "**" of every read grant allows it
  EXPECT_FALSE(allowed("read_file", "$HOME/pics/to-pic.jpg"));  // a link is judged where it leads
  EXPECT_TRUE(allowed("read_file", "$HOME/pics/b.jpg"));
  EXPECT_TRUE(allowed("exists", "$HOME/pics/a.jpg"));  // the denial belongs to the read grant's scope
}

// The "*" in the picked path is an ordinary character, so only the file literally named "*.jpg"
// opens, not b.jpg beside it.
TEST_F(AccessCheckerTest, PickedPathsAreMatchedAsWritten) {
  tree.file("home/.h/*.jpg");
  tree.file("home/.h/b.jpg");
  checker->allow_picked_file(tree.at("home/.h/*.jpg"));
  EXPECT_TRUE(allowed("read_file", "$HOME/.h/*.jpg"));
  EXPECT_FALSE(allowed("read_file", "$HOME/.h/b.jpg"));
}

// The "*" in ".ca*he" is matched as written, so writes go to that folder and not to ".cache".
TEST(AccessCheckerCache, CacheDirectoryIsMatchedAsWritten) {
  TempTree tree;
  tree.folder(".ca*he");
  tree.folder(".cache");
  AccessChecker checker(manifest::build_access_policy(), tree.at(".ca*he"));
  const auto write = checker.matching_grants("plugin:fs|write_file", "main", "main", true);
  EXPECT_FALSE(checker.decide_path(tree.at(".ca*he/x.jpg"), write).error);
  EXPECT_TRUE(checker.decide_path(tree.at(".cache/x.jpg"), write).error);
}

// With a link given as the cache folder, writing both through the link and straight into its
// target is allowed.
TEST(AccessCheckerCache, CacheDirectoryThatIsALinkIsJudgedByItsTarget) {
  TempTree tree;
  tree.folder("real-cache");
  tree.link(".cache", tree.at("real-cache"));
  AccessChecker checker(manifest::build_access_policy(), tree.at(".cache"));
  const auto write = checker.matching_grants("plugin:fs|write_file", "main", "main", true);
  EXPECT_FALSE(checker.decide_path(tree.at(".cache/x.jpg"), write).error);
  EXPECT_FALSE(checker.decide_path(tree.at("real-cache/x.jpg"), write).error);
}

// The reader discards its answers; the test holds only that checks can run while 200 paths are
// added, and that the last addition is seen once the reader has been joined.
TEST_F(AccessCheckerTest, AllowSetChangesWhileOtherThreadsCheck) {
  std::atomic<bool> done = false;
  std::thread reader([&] {
    while (!done) (void)allowed("read_file", "$HOME/.hidden/secret.jpg");
  });
  for (int i = 0; i < 200; ++i) checker->allow_picked_file(tree.at("home/.hidden/f" + std::to_string(i) + ".jpg"));
  checker->allow_picked_file(tree.at("home/.hidden/secret.jpg"));
  done = true;
  reader.join();
  EXPECT_TRUE(allowed("read_file", "$HOME/.hidden/secret.jpg"));
}

// A path and the prepared form expected for it, both relative to the tree.
struct PreparationRow {
  const char* path;      // relative to the tree
  const char* prepared;  // relative to the tree; null: refused
};

void PrintTo(const PreparationRow& r, std::ostream* os) { *os << r.path; }

// The tree has a file, a relative link to it, a relative link into the missing folder "missing",
// an absolute link into the missing folder z, a pair of links that point at each other, and a link
// to folder a.
class PathPreparation : public testing::TestWithParam<PreparationRow> {
 protected:
  void SetUp() override {
    tree.file("a/b.jpg");
    tree.link("a/link.jpg", "b.jpg");
    tree.link("a/dangling.jpg", "../missing/c.jpg");
    tree.link("a/dangling-abs.jpg", tree.at("z/new.jpg"));
    tree.link("a/loop1", tree.at("a/loop2"));
    tree.link("a/loop2", tree.at("a/loop1"));
    tree.link("dirlink", tree.at("a"));
  }
  TempTree tree;
};

// Expects no result when the row's prepared form is null, and otherwise expects exactly that form
// under the tree.
TEST_P(PathPreparation, GivesTheFormThatIsJudged) {
  const PreparationRow& row = GetParam();
  const std::optional<std::string> prepared = shell::prepare_path(tree.at(row.path));
  if (!row.prepared) {
    EXPECT_FALSE(prepared) << row.path << " gave " << prepared.value_or("");
  } else {
    EXPECT_EQ(prepared, tree.at(row.prepared)) << row.path;
  }
}

// Missing components are kept as written, as in "dirlink/new/deeper.jpg". A ".." after a missing
// component, a link loop and a path that goes on through a file are refused, while "dirlink/" and
// "dirlink/." resolve to a.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathPreparation,
    testing::Values(PreparationRow{"a/b.jpg", "a/b.jpg"}, PreparationRow{"a//./b.jpg", "a/b.jpg"},
                    PreparationRow{"a/link.jpg", "a/b.jpg"}, PreparationRow{"dirlink/b.jpg", "a/b.jpg"},
                    PreparationRow{"a/../a/b.jpg", "a/b.jpg"}, PreparationRow{"a/new.jpg", "a/new.jpg"},
                    PreparationRow{"dirlink/new/deeper.jpg", "a/new/deeper.jpg"},
                    PreparationRow{"a/dangling-abs.jpg", "z/new.jpg"}, PreparationRow{"a/new/../x.jpg", nullptr},
                    PreparationRow{"a/dangling.jpg", nullptr}, PreparationRow{"a/loop1", nullptr},
                    PreparationRow{"a/loop1/x.jpg", nullptr}, PreparationRow{"a/b.jpg/x", nullptr},
                    // A file named as a folder: resolving it fails for another reason than a missing entry.
                    PreparationRow{"a/b.jpg/", nullptr}, PreparationRow{"a/link.jpg/", nullptr},
                    PreparationRow{"a/link.jpg/.", nullptr}, PreparationRow{"dirlink/", "a"},
                    PreparationRow{"dirlink/.", "a"}),
    PrintedName{});

}  // namespace
