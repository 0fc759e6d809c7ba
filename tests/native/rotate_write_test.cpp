// How a rotation writes the file: the same file afterwards (mode, link, attributes), and the
// original intact when the write fails half-way.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "files/rotate.h"
#include "fs_fixture.h"
#include "image_fixtures.h"

namespace {

using app_lib::rotate_image;
using app_lib::RotateResult;
using namespace image_fixtures;

TEST(RotatedFile, KeepsItsMode) {
  TempTree tree;
  const std::string path = tree.at("private.png");
  save_as(corners_image(), path, "png");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);

  ASSERT_TRUE(rotate_image(path, 90).success);

  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(RotatedFile, ThroughALinkTurnsTheTargetAndKeepsTheLink) {
  TempTree tree;
  save_as(corners_image(), tree.at("real.png"), "png");
  tree.link("via-link.png", tree.at("real.png"));

  const RotateResult result = rotate_image(tree.at("via-link.png"), 90);

  ASSERT_TRUE(result.success) << result.error.value_or("");
  EXPECT_EQ(result.new_path, tree.at("via-link.png"));
  struct stat st {};
  ASSERT_EQ(lstat(tree.at("via-link.png").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(load_written(tree.at("real.png")).width(), 30);
  EXPECT_EQ(folder_names(tree.root()), (std::vector<std::string>{"real.png", "via-link.png"}));
}

TEST(RotatedFile, KeepsItsExtendedAttributes) {
  TempTree tree;
  const std::string path = tree.at("tagged.png");
  save_as(corners_image(), path, "png");
  if (setxattr(path.c_str(), "user.varlo.tag", "holiday", 7, 0) != 0) GTEST_SKIP() << "no user attributes here";

  ASSERT_TRUE(rotate_image(path, 90).success);

  char value[16] = {};
  EXPECT_EQ(getxattr(path.c_str(), "user.varlo.tag", value, sizeof value), 7);
  EXPECT_STREQ(value, "holiday");
}

// ---- a write that fails half-way ----

struct LimitRow {
  const char* extension;
  const char* answer;
};

// Runs the rotation in a child process whose files may not grow past 4 KiB, so writing the new
// contents fails part of the way through (as on a full disk); answers what it printed.
std::string rotate_with_small_file_limit(const std::string& path, int& exit_code) {
  int out[2];
  if (pipe(out) != 0) return "";
  const pid_t child = fork();
  if (child == 0) {
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG instead of killing the process
    dup2(out[1], STDOUT_FILENO);
    execl(VARLO_ROTATE_DRIVER, VARLO_ROTATE_DRIVER, path.c_str(), "90", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string printed;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
    if (n > 0) printed.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return printed;
}

class WriteFailsHalfWay : public testing::TestWithParam<LimitRow> {};

TEST_P(WriteFailsHalfWay, LeavesTheOriginalAsItWas) {
  TempTree tree;
  const std::string name = std::string("noisy.") + GetParam().extension;
  const std::string path = tree.at(name);
  // Noise does not compress: the new contents are well over the limit.
  const VImage noise = VImage::gaussnoise(200, 150, VImage::option()->set("sigma", 60)).cast(VIPS_FORMAT_UCHAR);
  save_as(noise.bandjoin({noise, noise}).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)),
          path, GetParam().extension);
  const std::string before = file_bytes(path);
  ASSERT_GT(before.size(), 4096u);

  int exit_code = 0;
  const std::string printed = rotate_with_small_file_limit(path, exit_code);

  EXPECT_EQ(exit_code, 1);
  EXPECT_EQ(printed, std::string(GetParam().answer) + "\n");
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_EQ(folder_names(tree.root()), std::vector<std::string>{name}) << "the temporary file is removed";
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteFailsHalfWay,
    testing::Values(
        LimitRow{"png", R"({"success":false,"new_path":null,"error":"Erreur de sauvegarde: File too large"})"},
        LimitRow{"jpg", R"({"success":false,"new_path":null,"error":"Erreur de sauvegarde JPEG: File too large"})"}),
    [](const auto& info) { return std::string(info.param.extension); });

}  // namespace
