// The copy of the page's first screen in the start page: which files give a copy, and where it goes.
#include "shell/first_screen_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

class FirstScreenCopy : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("varlo-copy-" + std::to_string(getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string file(const std::string& name, const std::string& text) {
    const std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

const std::string kCopy = R"(<div data-entry="varlo://localhost/assets/index-1.js" data-language="fr-FR">)"
                          R"(<div class="viewer-container">Ouvrir une image</div></div>)";

TEST_F(FirstScreenCopy, IsReadFromARegularFileOfUtf8ThatCannotEndItsTemplate) {
  EXPECT_EQ(shell::read_first_screen_copy(file("copy.html", kCopy)), kCopy);
  struct Case {
    const char* what;
    std::string text;
  };
  const Case refused[] = {
      {"empty", ""},
      {"ends the template", "<div></div></template><script>alert(1)</script>"},
      {"ends it in capitals", "<div></div></TEMPLATE >"},
      {"not UTF-8", "<div>caf\xe9</div>"},
      {"a NUL byte", std::string("<div>\0</div>", 12)},
      {"longer than the longest copy", std::string(shell::kLongestFirstScreenCopy + 1, 'a')},
  };
  for (const Case& c : refused)
    EXPECT_EQ(shell::read_first_screen_copy(file("refused.html", c.text)), std::nullopt) << c.what;
  EXPECT_TRUE(shell::read_first_screen_copy(file("longest.html", std::string(shell::kLongestFirstScreenCopy, 'a'))));
}

TEST_F(FirstScreenCopy, IsNoLinkFolderFifoOrMissingFile) {
  const std::string real = file("real.html", kCopy);
  std::filesystem::create_symlink(real, dir / "link.html");
  std::filesystem::create_directory(dir / "folder.html");
  ASSERT_EQ(mkfifo((dir / "pipe.html").c_str(), 0600), 0);  // no writer: a blocking open would wait for one
  for (const char* name : {"link.html", "folder.html", "pipe.html", "missing.html"})
    EXPECT_EQ(shell::read_first_screen_copy((dir / name).string()), std::nullopt) << name;
}

TEST(FirstScreenCopyPlace, GoesInAnInertTemplateWhereThePageLeftItsPlace) {
  auto bytes = [](const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); };
  const std::string page = "<body><div id=\"app\"></div><!--first-screen--><script>start()</script></body>";
  EXPECT_EQ(shell::with_first_screen_copy(bytes(page), "<div>copy</div>"),
            bytes("<body><div id=\"app\"></div><template id=\"first-screen-copy\"><div>copy</div></template>"
                  "<script>start()</script></body>"));
  const std::string without_place = "<body><div id=\"app\"></div><script>start()</script></body>";
  EXPECT_EQ(shell::with_first_screen_copy(bytes(without_place), "<div>copy</div>"), bytes(without_place));
}

}  // namespace
