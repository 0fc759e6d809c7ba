// The copy of the page's first screen in the start page: which files give a copy, where it goes, and
// that no copy changes the start page's own markup.
#include "shell/first_screen_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

const std::string kCopy = R"(<div data-entry="varlo://localhost/assets/index-1.js" data-language="fr-FR">)"
                          R"(<div class="viewer-container">Ouvrir une image</div></div>)";

// Copies that would change the start page's markup if they were written into it as markup: each
// would swallow the start page's own scripts (or begin something that does), and the page would
// never start.
const char* const kHostileCopies[] = {
    "<template>",   "<textarea>",        "<!--",       "<style>",     "<script>",
    "<plaintext>",  "<div title=\"",     "<d)ea</t",   "</template>", "</script><script>alert(1)</script>",
    "<!--<script>", "\"\\u003c/script>", "</SCRIPT >",
};

TEST_F(FirstScreenCopy, IsReadFromARegularFileOfUtf8WhateverItHolds) {
  EXPECT_EQ(shell::read_first_screen_copy(file("copy.html", kCopy)), kCopy);
  for (const char* hostile : kHostileCopies)
    EXPECT_EQ(shell::read_first_screen_copy(file("hostile.html", hostile)), hostile) << hostile;
  struct Case {
    const char* what;
    std::string text;
  };
  const Case refused[] = {
      {"empty", ""},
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

std::vector<uint8_t> bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(FirstScreenCopyPlace, GoesAsAJsonStringInADataOnlyScriptWhereThePageLeftItsPlace) {
  const std::string page = "<body><div id=\"app\"></div><!--first-screen--><script>start()</script></body>";
  EXPECT_EQ(shell::with_first_screen_copy(bytes(page), "<div title=\"a & b\">copy</div>"),
            bytes("<body><div id=\"app\"></div><script type=\"application/json\" id=\"first-screen-copy\">"
                  "\"\\u003cdiv title=\\\"a & b\\\">copy\\u003c/div>\"</script><script>start()</script></body>"));
  const std::string without_place = "<body><div id=\"app\"></div><script>start()</script></body>";
  EXPECT_EQ(shell::with_first_screen_copy(bytes(without_place), "<div>copy</div>"), bytes(without_place));
}

// The real start page with any copy in it: its own markup is as the build made it, and the copy's
// text, which holds no "<" that could end its element or begin a comment, reads back as the copy.
TEST(FirstScreenCopyPlace, LeavesTheStartPagesMarkupAsItIsWhateverTheCopyHolds) {
  std::ifstream in(std::filesystem::path(VARLO_UI_DIST) / "index.html", std::ios::binary);
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr std::string_view kPlace = "<!--first-screen-->";
  const size_t place = page.find(kPlace);
  ASSERT_NE(place, std::string::npos) << "the built start page has no place for the copy";
  const std::string before = page.substr(0, place), after = page.substr(place + kPlace.size());
  const std::string start = "<script type=\"application/json\" id=\"first-screen-copy\">", end = "</script>";
  for (const char* hostile : kHostileCopies) {
    const std::vector<uint8_t> filled = shell::with_first_screen_copy(bytes(page), hostile);
    const std::string text(filled.begin(), filled.end());
    ASSERT_TRUE(text.starts_with(before + start) && text.ends_with(end + after)) << hostile;
    const std::string carried = text.substr(before.size() + start.size(),
                                            text.size() - before.size() - start.size() - end.size() - after.size());
    EXPECT_EQ(carried.find('<'), std::string::npos) << hostile;
    EXPECT_EQ(nlohmann::json::parse(carried), hostile) << hostile;
  }
}

}  // namespace
