/*
 * Checks `replace_file_contents` and `create_new_file`. Each runs a writer callback on a
 * descriptor for the new contents and returns an empty optional on success or a failure with a
 * code. An identity taken with `identity_of` from a descriptor held on the file that was read lets
 * the replacement refuse when the name now leads to another file. While the writer runs, the
 * folder shows no extra name, and a write killed half-way leaves the original alone. Named
 * temporaries left by cut-short writes are recognised by `is_temporary_name` and removed once they
 * are old.
 */
#include "files/safe_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "files/descriptor.h"
#include "fs_fixture.h"
#include "image_fixtures.h"

namespace {

using app_lib::identity_of;
using app_lib::replace_file_contents;
using app_lib::UniqueFd;
using image_fixtures::file_bytes;
using image_fixtures::folder_names;

// `write_all` returns 0 once every byte is written. The ASSERT only leaves this helper, but the
// failure is still recorded for the test.
void write_text(int fd, const std::string& text) { ASSERT_EQ(app_lib::write_all(fd, text.data(), text.size()), 0); }

// ---- the file replaced is the file that was read ----

enum class Swap { BeforeReplacing, WhileWriting };

// `when` chooses whether the name is swapped before the call or from inside the writer.
struct SwapRow {
  Swap when;
  bool by_link;  // a link to another file takes the name, or that other file itself
};

class SwappedName : public testing::TestWithParam<SwapRow> {};

TEST_P(SwappedName, IsRefusedAndNoFileChanges) {
  TempTree tree;
  tree.file("a.jpg", "decoded");
  tree.file("victim.jpg", "victim");
  // Opened before any swap, so its identity is that of the original, which later lives on as
  // a-moved.jpg.
  const UniqueFd held(open(tree.at("a.jpg").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(held);
  // Moves the original away, then puts either a link to victim.jpg or a new file under the old
  // name.
  auto swap = [&] {
    ASSERT_EQ(rename(tree.at("a.jpg").c_str(), tree.at("a-moved.jpg").c_str()), 0);
    if (GetParam().by_link)
      tree.link("a.jpg", tree.at("victim.jpg"));
    else
      tree.file("a.jpg", "another");
  };
  if (GetParam().when == Swap::BeforeReplacing) swap();

  const auto failure = replace_file_contents(
      tree.at("a.jpg"),
      [&](int fd) {
        if (GetParam().when == Swap::WhileWriting) swap();
        write_text(fd, "turned");
      },
      identity_of(held.get()));

  // All four rows must be refused with CannotWrite: the victim is untouched through the link, the
  // moved original keeps its bytes, and no extra file is left.
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, app_lib::FailureCode::CannotWrite);
  EXPECT_EQ(file_bytes(tree.at("victim.jpg")), "victim");
  EXPECT_EQ(file_bytes(tree.at("a-moved.jpg")), "decoded");
  EXPECT_EQ(file_bytes(tree.at("a.jpg")), GetParam().by_link ? "victim" : "another");
  EXPECT_EQ(folder_names(tree.root()), (std::vector<std::string>{"a-moved.jpg", "a.jpg", "victim.jpg"}));
}

INSTANTIATE_TEST_SUITE_P(Table, SwappedName,
                         testing::Values(SwapRow{Swap::BeforeReplacing, true}, SwapRow{Swap::WhileWriting, true},
                                         SwapRow{Swap::BeforeReplacing, false}, SwapRow{Swap::WhileWriting, false}),
                         [](const auto& info) {
                           return std::string(info.param.when == Swap::BeforeReplacing ? "Before" : "While") +
                                  (info.param.by_link ? "ByLink" : "ByFile");
                         });

// The identity still matches the name, so the replacement succeeds (empty optional) and the
// contents change.
TEST(ReplacedFile, ThatIsStillTheFileReadIsReplaced) {
  TempTree tree;
  tree.file("a.jpg", "decoded");
  const UniqueFd held(open(tree.at("a.jpg").c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_FALSE(replace_file_contents(
      tree.at("a.jpg"), [](int fd) { write_text(fd, "turned"); }, identity_of(held.get())));
  EXPECT_EQ(file_bytes(tree.at("a.jpg")), "turned");
}

// ---- temporary files ----

TEST(Replacing, ShowsNoTemporaryFileWhileWriting) {
  TempTree tree;
  tree.file("a.jpg", "old");
  std::vector<std::string> seen;
  // The folder is listed from inside the writer, so it shows what the folder holds during the
  // write.
  EXPECT_FALSE(replace_file_contents(tree.at("a.jpg"), [&](int fd) {
    write_text(fd, "new");
    seen = folder_names(tree.root());
  }));
  EXPECT_EQ(seen, std::vector<std::string>{"a.jpg"});
  EXPECT_EQ(file_bytes(tree.at("a.jpg")), "new");
}

TEST(Replacing, KilledHalfWayLeavesTheOriginalAndNothingElse) {
  TempTree tree;
  tree.file("a.jpg", "old");
  // The child kills itself half-way through the write; `_exit(0)` is reached only if the kill does
  // not end it, and the parent then fails on WIFSIGNALED.
  const pid_t child = fork();
  if (child == 0) {
    (void)replace_file_contents(tree.at("a.jpg"), [](int fd) {
      (void)!write(fd, "half", 4);
      raise(SIGKILL);
    });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(file_bytes(tree.at("a.jpg")), "old");
  EXPECT_EQ(folder_names(tree.root()), std::vector<std::string>{"a.jpg"});
}

// Where the temporary file must have a name, one that a cut-short write left is removed by the
// next write in that folder; recent ones (a write still going on) and other files stay.
TEST(Replacing, RemovesTemporaryFilesThatWritesCutShortLeft) {
  TempTree tree;
  tree.file("a.jpg", "old");
  // Two names differ from the temporary pattern by a suffix or by non-hex text, and one matches
  // but stays recent; all three must survive.
  const std::vector<std::string> kept = {".varlo-0123456789ab.tmp.txt", ".varlo-notes.tmp", ".varlo-fedcba987654.tmp"};
  for (const std::string& name : kept) tree.file(name, "someone's");
  tree.file(".varlo-00000000abcd.tmp", "left by a killed write");
  // Access and modification times are both set one hour back. Only .varlo-00000000abcd.tmp is both
  // old and of the exact pattern.
  const timespec an_hour_ago[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  for (const char* name : {".varlo-00000000abcd.tmp", ".varlo-0123456789ab.tmp.txt", ".varlo-notes.tmp"})
    ASSERT_EQ(utimensat(AT_FDCWD, tree.at(name).c_str(), an_hour_ago, 0), 0);

  EXPECT_FALSE(replace_file_contents(tree.at("a.jpg"), [](int fd) { write_text(fd, "new"); }));

  std::vector<std::string> expected = kept;
  expected.push_back("a.jpg");
  // Sorted to match the order in which `folder_names` returns entries in these tests.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder_names(tree.root()), expected);
}

// The pattern is ".varlo-", exactly 12 lowercase hex digits, then ".tmp". Each refused name breaks
// one part: uppercase, 11 or 13 digits, no leading dot, text after .tmp, or 'g'.
TEST(TemporaryName, IsRecognisedExactly) {
  EXPECT_TRUE(app_lib::is_temporary_name(".varlo-0123456789ab.tmp"));
  for (const char* name : {".varlo-0123456789AB.tmp", ".varlo-0123456789a.tmp", "varlo-0123456789ab.tmp",
                           ".varlo-0123456789ab.tmpx", ".varlo-0123456789abc.tmp", ".varlo-0123456789ag.tmp"})
    EXPECT_FALSE(app_lib::is_temporary_name(name)) << name;
}

TEST(CreatingANewFile, ShowsNoTemporaryFileWhileWriting) {
  TempTree tree;
  std::vector<std::string> seen;
  // Nothing is visible while writing, and new.jpg appears only after the writer returns.
  EXPECT_FALSE(app_lib::create_new_file(tree.at("new.jpg"), [&](int fd) {
    write_text(fd, "new");
    seen = folder_names(tree.root());
  }));
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(file_bytes(tree.at("new.jpg")), "new");
  EXPECT_EQ(folder_names(tree.root()), std::vector<std::string>{"new.jpg"});
}

}  // namespace
