/*
 * Checks is_hidden against a temporary tree built once per suite: a table of paths whose parent
 * folder's .hidden list does or does not name them, edge inputs such as empty, NUL-holding, root
 * and relative paths, and .hidden entries that cannot be read as a list. SetUpTestSuite fills the
 * static tree_ before any test runs, and the table and fixed tests share it until
 * TearDownTestSuite frees it. The link rows expect a link to take the flag of its target rather
 * than of its own name.
 */
#include "files/hidden.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "fs_fixture.h"
#include "test_names.h"

namespace {

using app_lib::is_hidden;

// photos/ lists three names in its .hidden file, one of them missing and one a link whose target
// is visible; elsewhere/ holds links into photos/ and a visible folder.
class HiddenFlag : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = std::make_unique<TempTree>();
    tree_->folder("photos/listed");
    tree_->folder("photos/unlisted");
    tree_->folder("photos/list");
    tree_->folder("photos/last");
    tree_->folder("photos/.config");
    tree_->folder("elsewhere/visible");
    // The blank line and the final name without a newline test line splitting; "missing" names
    // nothing on disk and "listed-link" names a link, giving the rows for those cases.
    tree_->file("photos/.hidden", "listed\nmissing\nlisted-link\n\nlast");
    tree_->link("photos/listed-link", tree_->at("elsewhere/visible"));
    tree_->link("elsewhere/link-to-listed", tree_->at("photos/listed"));
    // Targets a name that never exists, so this link dangles.
    tree_->link("elsewhere/broken", tree_->at("photos/missing"));
  }
  static void TearDownTestSuite() { tree_.reset(); }
  static std::unique_ptr<TempTree> tree_;
};

// The static member needs this one definition outside the class.
std::unique_ptr<TempTree> HiddenFlag::tree_;

struct HiddenRow {
  const char* path;  // under the test folder
  bool hidden;
};

class HiddenFlagTable : public HiddenFlag, public testing::WithParamInterface<HiddenRow> {};

TEST_P(HiddenFlagTable, FollowsTheParentFoldersList) {
  const std::string path = tree_->at(GetParam().path);
  EXPECT_EQ(is_hidden(path), GetParam().hidden) << GetParam().path;
}

// test_name turns each row's path and index into a test name gtest accepts, since paths hold
// slashes and dots.
INSTANTIATE_TEST_SUITE_P(Table, HiddenFlagTable,
                         testing::Values(HiddenRow{"photos/listed", true}, HiddenRow{"photos/listed/", true},
                                         HiddenRow{"photos/last", true},  // last line, no newline
                                         HiddenRow{"photos/unlisted", false},
                                         HiddenRow{"photos/list", false},     // a prefix of a listed name
                                         HiddenRow{"photos/.config", false},  // dot names are not the flag
                                         HiddenRow{"photos/missing", false},  // listed, but not there
                                         HiddenRow{"elsewhere/link-to-listed", true},
                                         HiddenRow{"photos/listed-link", false},  // its target is visible
                                         HiddenRow{"elsewhere/broken", false},
                                         HiddenRow{"photos/../photos/listed", true}, HiddenRow{"photos", false}),
                         [](const auto& info) { return test_name(info.param.path, info.index); });

TEST_F(HiddenFlag, EmptyPathsAndPathsHoldingNulAreNotHidden) {
  EXPECT_FALSE(is_hidden(""));
  // std::string("\0x", 2) appends a real NUL then 'x'; a plain literal would stop at the NUL.
  EXPECT_FALSE(is_hidden(tree_->at("photos/listed") + std::string("\0x", 2)));
  EXPECT_FALSE(is_hidden("/"));
}

TEST_F(HiddenFlag, ARelativePathIsTakenFromTheCurrentFolder) {
  char* previous = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(tree_->at("photos").c_str()), 0);
  const bool listed = is_hidden("listed");
  const bool unlisted = is_hidden("unlisted");
  // Both results are taken before the old folder is restored, so the EXPECTs below cannot leave
  // later tests in photos/.
  ASSERT_EQ(chdir(previous), 0);
  free(previous);
  EXPECT_TRUE(listed);
  EXPECT_FALSE(unlisted);
}

struct ListRow {
  const char* name;
  const char* kind;  // what stands at .hidden: "huge" file, "fifo", "folder"
};

class UnusableList : public testing::TestWithParam<ListRow> {};

// The fifo row holds no writer, so is_hidden must not block on opening the list.
TEST_P(UnusableList, CountsAsNotHiddenWithoutBlocking) {
  TempTree tree;
  tree.folder("d/target");
  const std::string list = tree.at("d/.hidden");
  const std::string kind = GetParam().kind;
  // 2 << 20 is 2 MiB of 'x' after the line "target", so the file is past one mebibyte while its
  // first line still names the folder.
  if (kind == "huge")
    tree.file("d/.hidden", "target\n" + std::string(2 << 20, 'x'));
  else if (kind == "fifo")
    ASSERT_EQ(mkfifo(list.c_str(), 0600), 0);
  else
    tree.folder("d/.hidden");
  EXPECT_FALSE(is_hidden(tree.at("d/target")));
}

INSTANTIATE_TEST_SUITE_P(Table, UnusableList,
                         testing::Values(ListRow{"over_one_mebibyte", "huge"}, ListRow{"fifo", "fifo"},
                                         ListRow{"folder", "folder"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
