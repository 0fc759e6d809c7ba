// The layers of src/, checked over every file's #include lines: a file includes only from its own
// folder and the folders below it, and every top folder of src/ has its place. The check runs on
// the sources and on the small trees of tests/native/layering/<case>/src, each breaking one rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "test_names.h"

namespace {

namespace fs = std::filesystem;

// The layers, lowest first.
const std::vector<std::string> kLayers = {"files", "manifest", "shell", "host", "launcher"};

// A folder beside the layers: the folders it may include from, and the lowest layer that may
// include from it. The web process's module uses files/ alone; the UI process speaks its protocol
// from shell/ up.
struct ApartFolder {
  std::string name;
  std::set<std::string> uses;
  std::string used_from;
};
const std::vector<ApartFolder> kApart = {{"webext", {"files"}, "shell"}};

// Headers the build writes, which no folder of src/ holds, and the lowest layer that may include them.
const std::map<std::string, std::string> kGenerated = {{"build_settings.h", "manifest"},
                                                       {"image_extensions.h", "files"}};

int level_of(const std::string& folder) {
  const auto found = std::find(kLayers.begin(), kLayers.end(), folder);
  return found == kLayers.end() ? -1 : int(found - kLayers.begin());
}

const ApartFolder* apart(const std::string& folder) {
  for (const ApartFolder& entry : kApart)
    if (entry.name == folder) return &entry;
  return nullptr;
}

// Whether a file of `from` may include from `to`; "" stands for the files directly in src/ (main.cpp),
// above every layer.
bool may_include(const std::string& from, const std::string& to) {
  if (from == to || from.empty()) return true;
  if (const ApartFolder* entry = apart(from)) return entry->uses.contains(to);
  if (const ApartFolder* entry = apart(to)) return level_of(from) >= level_of(entry->used_from);
  return level_of(to) >= 0 && level_of(to) < level_of(from);
}

// The top folder of a path relative to src/, "" for a file directly in it.
std::string top_folder(const fs::path& relative) {
  return std::distance(relative.begin(), relative.end()) > 1 ? relative.begin()->string() : "";
}

// What a file's includes break, as "file → included: why".
void check_file(const fs::path& src, const fs::path& file, std::vector<std::string>& violations) {
  static const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
  const fs::path relative = file.lexically_relative(src);
  const std::string from = top_folder(relative);
  if (!from.empty() && level_of(from) < 0 && !apart(from)) return;  // its folder is refused already
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::smatch match;
    if (!std::regex_search(line, match, include)) continue;
    const bool quoted = match[1] == "\"";
    const std::string named = match[2];
    const auto report = [&](const std::string& why) {
      violations.push_back(
          std::string("src/").append(relative.generic_string()).append(" → ").append(named).append(": ").append(why));
    };
    // As the compiler looks: beside the including file (quoted includes), then from src/.
    fs::path target;
    if (quoted && fs::exists(file.parent_path() / named))
      target = (file.parent_path() / named).lexically_normal();
    else if (fs::exists(src / named))
      target = (src / named).lexically_normal();
    if (target.empty()) {
      if (const auto generated = kGenerated.find(named); generated != kGenerated.end()) {
        if (!may_include(from, generated->second)) report("a header of the build, above this layer");
      } else if (quoted) {
        report("names no file");
      }
      continue;  // a system header
    }
    const fs::path inside = target.lexically_relative(src);
    if (inside.empty() || *inside.begin() == "..") {
      report("outside src/");
    } else if (!may_include(from, top_folder(inside))) {
      report("from a folder above this one");
    }
  }
}

std::vector<std::string> layering_violations(const fs::path& src) {
  std::vector<std::string> violations;
  for (const fs::directory_entry& entry : fs::directory_iterator(src)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory() && level_of(name) < 0 && !apart(name))
      violations.push_back("src/" + name + ": a top folder that has no place among the layers");
  }
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(src)) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h" || extension == ".c"))
      check_file(src, entry.path(), violations);
  }
  std::sort(violations.begin(), violations.end());
  return violations;
}

TEST(Layering, TheSourcesIncludeOnlyFromTheirLayerAndBelow) {
  EXPECT_EQ(layering_violations(VARLO_SOURCE_DIR "/src"), std::vector<std::string>{});
}

struct TreeRow {
  const char* tree;
  std::vector<std::string> violations;
};

void PrintTo(const TreeRow& row, std::ostream* os) { *os << row.tree; }

class LayeringTrees : public testing::TestWithParam<TreeRow> {};

TEST_P(LayeringTrees, FindExactlyTheBrokenRules) {
  const fs::path src = fs::path(VARLO_SOURCE_DIR "/tests/native/layering") / GetParam().tree / "src";
  ASSERT_TRUE(fs::is_directory(src)) << src;
  EXPECT_EQ(layering_violations(src), GetParam().violations);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, LayeringTrees,
    testing::Values(TreeRow{"downward", {}},
                    TreeRow{"upward", {"src/manifest/context.cpp → shell/access.h: from a folder above this one"}},
                    TreeRow{"new-folder", {"src/extra: a top folder that has no place among the layers"}},
                    TreeRow{"missing", {"src/files/base.cpp → gone.h: names no file"}},
                    TreeRow{"angle-brackets", {"src/files/base.cpp → host/top.h: from a folder above this one"}},
                    TreeRow{"outside", {"src/files/base.cpp → ../../tests/fixture.h: outside src/"}},
                    TreeRow{"apart",
                            {"src/files/base.cpp → webext/protocol.h: from a folder above this one",
                             "src/webext/reader.cpp → shell/channel.h: from a folder above this one"}},
                    TreeRow{"generated",
                            {"src/files/base.cpp → build_settings.h: a header of the build, above this layer"}}),
    PrintedName{});

}  // namespace
