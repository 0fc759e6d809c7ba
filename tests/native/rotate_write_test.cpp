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

// ---- runs in a child process whose limits or user differ ----

struct DriverRun {
  int exit_code = -1;
  std::string printed;
};

// Runs the rotation as a command in a child process; `prepare` runs in the child before the
// command starts (it may call only async-signal-safe functions).
DriverRun run_driver(const std::string& path, void (*prepare)()) {
  DriverRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  const pid_t child = fork();
  if (child == 0) {
    prepare();
    dup2(out[1], STDOUT_FILENO);
    execl(VARLO_ROTATE_DRIVER, VARLO_ROTATE_DRIVER, path.c_str(), "90", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
    if (n > 0) run.printed.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Files may not grow past 4 KiB, so writing the new contents fails part of the way through, as on
// a full disk. The signal that the system sends then keeps its default action: the rotation itself
// must make the write fail with EFBIG instead of letting the signal end the process.
void limit_file_size() {
  const rlimit limit{4096, 4096};
  setrlimit(RLIMIT_FSIZE, &limit);
}

struct AnswerRow {
  const char* extension;
  const char* answer;
};

class WriteFailsHalfWay : public testing::TestWithParam<AnswerRow> {};

TEST_P(WriteFailsHalfWay, LeavesTheOriginalAsItWas) {
  TempTree tree;
  const std::string name = std::string("noisy.") + GetParam().extension;
  const std::string path = tree.at(name);
  // Noise does not compress: the new contents are well over the limit.
  const VImage noise = VImage::gaussnoise(200, 150, VImage::option()->set("sigma", 60)).cast(VIPS_FORMAT_UCHAR);
  save_as(noise.bandjoin({noise, noise}).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB)), path,
          GetParam().extension);
  const std::string before = file_bytes(path);
  ASSERT_GT(before.size(), 4096u);

  const DriverRun run = run_driver(path, limit_file_size);

  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.printed, std::string(GetParam().answer) + "\n");
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_EQ(folder_names(tree.root()), std::vector<std::string>{name}) << "the temporary file is removed";
}

INSTANTIATE_TEST_SUITE_P(
    Table, WriteFailsHalfWay,
    testing::Values(
        AnswerRow{"png", R"({"success":false,"new_path":null,"error":"Erreur de sauvegarde: File too large"})"},
        AnswerRow{"jpg", R"({"success":false,"new_path":null,"error":"Erreur de sauvegarde JPEG: File too large"})"}),
    [](const auto& info) { return std::string(info.param.extension); });

// Run as root, the tests take the user "nobody" for the rotation, to whom write permissions apply.
void become_unprivileged() {
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
}

class ReadOnlyFile : public testing::TestWithParam<AnswerRow> {};

TEST_P(ReadOnlyFile, IsNotReplacedEvenInAWritableFolder) {
  TempTree tree;
  tree.folder("shared");
  ASSERT_EQ(chmod(tree.root().c_str(), 0755), 0);
  ASSERT_EQ(chmod(tree.at("shared").c_str(), 0777), 0);
  const std::string name = std::string("locked.") + GetParam().extension;
  const std::string path = tree.at("shared/" + name);
  save_as(corners_image(), path, GetParam().extension);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  const std::string before = file_bytes(path);

  const DriverRun run = run_driver(path, become_unprivileged);
  if (run.exit_code == 126 || run.exit_code == 127) GTEST_SKIP() << "the command cannot run as nobody here";

  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.printed, std::string(GetParam().answer) + "\n");
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_EQ(folder_names(tree.at("shared")), std::vector<std::string>{name});
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadOnlyFile,
    testing::Values(
        AnswerRow{"png", R"({"success":false,"new_path":null,"error":"Erreur de sauvegarde: Permission denied"})"},
        AnswerRow{"jpg",
                  R"({"success":false,"new_path":null,"error":"Erreur de création fichier: Permission denied"})"}),
    [](const auto& info) { return std::string(info.param.extension); });

// An empty file reaches no decoder (some end the process on one): it is a load failure.
class EmptyFile : public testing::TestWithParam<const char*> {};

TEST_P(EmptyFile, IsRefusedBeforeAnyDecoderSeesIt) {
  TempTree tree;
  const std::string name = std::string("empty.") + GetParam();
  tree.file(name, "");

  const DriverRun run = run_driver(tree.at(name), [] {});

  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.printed, R"({"success":false,"new_path":null,"error":"Erreur de chargement: the file is empty"})"
                         "\n");
  EXPECT_EQ(file_bytes(tree.at(name)), "");
  EXPECT_EQ(folder_names(tree.root()), std::vector<std::string>{name});
}

INSTANTIATE_TEST_SUITE_P(Table, EmptyFile, testing::Values("gif", "webp", "jpg", "png", "tif", "bmp"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
