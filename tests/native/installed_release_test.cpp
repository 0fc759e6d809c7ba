/*
 * Checks newer_installed_program against a table of release folders. Each case builds a fresh root
 * holding releases/<folder>/bin/varlo-viewer with a chosen mode, links "current" to that folder by
 * a relative path, and asks whether that program should take over from the running version. In the
 * table, a program comes back only for an executable release whose version is newer than the
 * running one. Equal, older, non-executable, unparsable and unlinked releases give none.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "shell/services/updater/update_install.h"
#include "test_names.h"

namespace {

namespace fs = std::filesystem;

struct ReleaseCase {
  const char* folder;  // under releases/, what "current" points at; "" for no link
  bool executable;
  const char* running;
  bool hands_over;
};

void PrintTo(const ReleaseCase& r, std::ostream* os) { *os << r.folder << " over " << r.running; }

class NewerInstalledProgram : public testing::TestWithParam<ReleaseCase> {};

TEST_P(NewerInstalledProgram, OnlyANewerRunnableReleaseTakesOver) {
  const ReleaseCase& c = GetParam();
  // The folder name carries the process id, and it is removed first so that leftovers from an
  // earlier run change nothing.
  fs::path root = fs::temp_directory_path() / ("varlo-release-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  std::string expected;
  // An empty folder makes no release or link, and expected stays empty.
  if (*c.folder) {
    fs::path bin = root / "releases" / c.folder / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "varlo-viewer") << "#!/bin/sh\n";
    chmod((bin / "varlo-viewer").c_str(), c.executable ? 0755 : 0644);
    fs::create_symlink(fs::path("releases") / c.folder, root / "current");
    expected = (root / "releases" / c.folder / "bin" / "varlo-viewer").string();
  }
  auto program = shell::newer_installed_program(root.string(), c.running);
  if (c.hands_over) {
    ASSERT_TRUE(program) << c.folder;
    EXPECT_EQ(*program, expected);
  } else {
    EXPECT_FALSE(program) << c.folder << " over " << c.running;
  }
  fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Table, NewerInstalledProgram,
                         testing::Values(ReleaseCase{"1.11.0-Ab3dE9", true, "1.10.0", true},
                                         ReleaseCase{"1.10.1-x-y-z1", true, "1.10.0", true},
                                         ReleaseCase{"1.10.0-abcdef", true, "1.10.0", false},
                                         ReleaseCase{"1.9.0-abcdef", true, "1.10.0", false},
                                         ReleaseCase{"1.11.0-abcdef", false, "1.10.0", false},
                                         ReleaseCase{"garbage", true, "1.10.0", false},
                                         ReleaseCase{"", true, "1.10.0", false}),
                         PrintedName{});

}  // namespace
