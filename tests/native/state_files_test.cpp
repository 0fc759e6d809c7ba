// What the program reads back from its own state at start (the layout file, the copy of the first
// screen): only a small regular file, whole; anything else is as if absent, and nothing planted
// there can hold the start, flood its memory or keep it reading.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "files/descriptor.h"
#include "fs_fixture.h"
#include "launcher/page_layout.h"
#include "shell/first_screen_copy.h"

namespace {

// What a read planted with `kind` gives at `path`, told by a child process that has little memory
// and little time: a read that waits or floods its memory is ended, and reported as such.
struct Bounded {
  bool ended = false;  // the child returned on its own
  bool found = false;  // and the read gave something
};

Bounded read_in_child(const std::function<bool()>& read) {
  const pid_t child = fork();
  if (child == 0) {
    const rlimit memory{512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &memory);
    alarm(20);  // a read waiting on a FIFO never returns: the alarm ends it
    _exit(read() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return {WIFEXITED(status), WIFEXITED(status) && WEXITSTATUS(status) == 1};
}

enum class Planted { Fifo, FifoWithWriter, LinkToZero, Huge, LinkToFile, Folder, Missing };

const char* name_of(Planted kind) {
  switch (kind) {
    case Planted::Fifo: return "a FIFO";
    case Planted::FifoWithWriter: return "a FIFO a writer holds open";
    case Planted::LinkToZero: return "a link to /dev/zero";
    case Planted::Huge: return "a 2 GiB file";
    case Planted::LinkToFile: return "a link to a regular file";
    case Planted::Folder: return "a folder";
    case Planted::Missing: return "nothing";
  }
  return "?";
}

// Plants `kind` at `name` in `tree`; answers its path.
std::string plant(const TempTree& tree, Planted kind, const std::string& name) {
  std::string path = tree.at(name);
  switch (kind) {
    case Planted::Fifo: mkfifo(path.c_str(), 0600); break;
    case Planted::FifoWithWriter:
      mkfifo(path.c_str(), 0600);
      // Both ends stay open for the rest of the test's process: a blocking read would wait for its end.
      (void)!open(path.c_str(), O_RDONLY | O_NONBLOCK);
      if (const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0) (void)!write(writer, "{}", 2);
      break;
    case Planted::LinkToZero: tree.link(name, "/dev/zero"); break;
    case Planted::Huge: {
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
      (void)!ftruncate(fd, off_t(2) << 30);  // sparse: no disk space taken
      close(fd);
      break;
    }
    case Planted::LinkToFile:
      tree.file(name + ".real", R"({"toolbarHeight": 60})");
      tree.link(name, path + ".real");
      break;
    case Planted::Folder: tree.folder(name); break;
    case Planted::Missing: break;
  }
  return path;
}

constexpr Planted kRefused[] = {Planted::Fifo,       Planted::FifoWithWriter, Planted::LinkToZero, Planted::Huge,
                                Planted::LinkToFile, Planted::Folder,         Planted::Missing};

TEST(StateFile, IsReadWholeWhenItIsASmallRegularFile) {
  TempTree tree;
  tree.file("small", "{}");
  tree.file("empty", "");
  tree.file("longest", std::string(app_lib::kLongestStateFile, 'a'));
  tree.file("longer", std::string(app_lib::kLongestStateFile + 1, 'a'));
  EXPECT_EQ(app_lib::read_small_file(tree.at("small")), "{}");
  EXPECT_EQ(app_lib::read_small_file(tree.at("empty")), "");
  EXPECT_EQ(app_lib::read_small_file(tree.at("longest"))->size(), app_lib::kLongestStateFile);
  EXPECT_EQ(app_lib::read_small_file(tree.at("longer")), std::nullopt);
  EXPECT_EQ(app_lib::read_small_file(tree.at("small"), 1), std::nullopt);
}

TEST(StateFile, IsAbsentWhenItIsAnythingElse) {
  TempTree tree;
  for (Planted kind : kRefused) {
    const std::string path = plant(tree, kind, std::string("state-") + std::to_string(int(kind)));
    const Bounded read = read_in_child([&] { return app_lib::read_small_file(path).has_value(); });
    EXPECT_TRUE(read.ended) << name_of(kind) << " held the read or flooded its memory";
    EXPECT_FALSE(read.found) << name_of(kind) << " was read";
  }
}

TEST(StateFile, GivesTheDefaultLayoutAndNoFirstScreenCopyWhenItIsAnythingElse) {
  TempTree tree;
  const launcher::PageLayout defaults;
  for (Planted kind : kRefused) {
    const std::string layout = plant(tree, kind, std::string("layout-") + std::to_string(int(kind)) + ".json");
    const Bounded read =
        read_in_child([&] { return launcher::read_page_layout(layout).toolbar_height != defaults.toolbar_height; });
    EXPECT_TRUE(read.ended) << "the layout file as " << name_of(kind) << " held the start or flooded its memory";
    EXPECT_FALSE(read.found) << "the layout file as " << name_of(kind) << " was read";

    const std::string copy = plant(tree, kind, std::string("copy-") + std::to_string(int(kind)) + ".html");
    const Bounded copied = read_in_child([&] { return shell::read_first_screen_copy(copy).has_value(); });
    EXPECT_TRUE(copied.ended) << "the copy as " << name_of(kind) << " held the start or flooded its memory";
    EXPECT_FALSE(copied.found) << "the copy as " << name_of(kind) << " was read";
  }
  tree.file("layout.json", R"({"toolbarHeight": 60})");
  EXPECT_EQ(launcher::read_page_layout(tree.at("layout.json")).toolbar_height, 60);
}

}  // namespace
