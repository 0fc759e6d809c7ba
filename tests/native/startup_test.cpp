/*
 * Checks start-up pieces: rendering an argument list as quoted text, taking switches and file
 * names off the command line, the fixed configuration and package records, and parsing and
 * ordering semantic versions. The command-line test changes the process's working directory and
 * puts it back at its end.
 */
#include "host/startup.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "manifest/config.h"
#include "shell/switches.h"
#include "test_names.h"

namespace {

TEST(ArgumentList, QuotesAndEscapesEachArgument) {
  EXPECT_EQ(app_lib::render_argument_list({"/usr/bin/varlo-viewer"}), R"(["/usr/bin/varlo-viewer"])");
  EXPECT_EQ(app_lib::render_argument_list({"prog", "/tmp/a \"b\".jpg", "c\\d"}),
            R"(["prog", "/tmp/a \"b\".jpg", "c\\d"])");
  EXPECT_EQ(app_lib::render_argument_list({"p", "tab\there", "nl\n"}), R"(["p", "tab\there", "nl\n"])");
  EXPECT_EQ(app_lib::render_argument_list({"p", std::string("\x01", 1)}), R"(["p", "\u{1}"])");
  EXPECT_EQ(app_lib::render_argument_list({}), "[]");
}

// The file named on the command line: a relative name is the current folder's file, made absolute
// before anything else sees it; the arguments keep it as it was typed, for the start-up lines.
TEST(CommandLineFile, IsMadeAbsoluteAgainstTheCurrentFolder) {
  // canonical resolves any link in the temporary folder's path, so the expected names match the
  // folder that relative names are joined to.
  const std::string folder = std::filesystem::canonical(std::filesystem::temp_directory_path()).string();
  const std::string before = std::filesystem::current_path().string();
  std::filesystem::current_path(folder);
  struct Row {
    std::string typed, file;
  };
  // A relative name is joined to the current folder and normalised, so "./trip/../cat 2.jpg"
  // becomes the folder plus "/cat 2.jpg". An absolute name is kept character for character.
  const Row rows[] = {
      {"cat.jpg", folder + "/cat.jpg"},
      {"./trip/../cat 2.jpg", folder + "/cat 2.jpg"},
      {"/home/anna/Pictures/cat.jpg", "/home/anna/Pictures/cat.jpg"},
      {"/home/anna/./Pictures//cat.jpg", "/home/anna/./Pictures//cat.jpg"},  // an absolute name as it stands
  };
  for (const Row& row : rows) {
    // Only the first name becomes a file, and "other.png" is left out of files. "--automation" is
    // removed from args, while both names stay there as typed.
    std::vector<std::string> args{"varlo-viewer", "--automation", row.typed, "other.png"};
    const shell::Switches switches = shell::take_switches(args);
    EXPECT_EQ(switches.files, std::vector<std::string>{row.file}) << row.typed;
    EXPECT_EQ(args, (std::vector<std::string>{"varlo-viewer", row.typed, "other.png"})) << row.typed;
  }
  std::vector<std::string> alone{"varlo-viewer"};
  EXPECT_TRUE(shell::take_switches(alone).files.empty());
  // The working directory belongs to the whole process, so it is restored for the tests that
  // follow.
  std::filesystem::current_path(before);
}

TEST(Configuration, HoldsTheFixedValues) {
  auto config = manifest::build_config_record();
  ASSERT_TRUE(config);
  EXPECT_EQ(config->product_name, "Varlo Viewer");
  EXPECT_EQ(config->identifier, "com.varlo.viewer");
  ASSERT_EQ(config->windows.size(), 1u);
  const manifest::WindowConfig& window = config->windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.title, "Varlo Viewer");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.width, 800);
  EXPECT_EQ(window.height, 600);
  EXPECT_TRUE(window.maximized);
  EXPECT_FALSE(window.zoom_hotkeys_enabled);
  EXPECT_FALSE(window.incognito);
  EXPECT_FALSE(config->security.content_security_policy);
  ASSERT_EQ(config->plugins.size(), 1u);
  // The updater entry must hold exactly two keys, with "endpoints" first in iteration order. That
  // key holds one endpoint ending in the release manifest path, and the other key is a public key.
  const auto& updater = config->plugins.at("updater");
  ASSERT_EQ(updater.size(), 2u);
  EXPECT_EQ(updater.begin().key(), "endpoints");
  EXPECT_EQ(updater["endpoints"].size(), 1u);
  EXPECT_TRUE(updater["endpoints"][0].get<std::string>().ends_with("/releases/latest.json"));
  EXPECT_TRUE(updater.contains("pubkey"));
  EXPECT_EQ(config->bundle.icons.front(), "icons/32x32.png");
  EXPECT_EQ(config->build.dev_url.find(":5199/") != std::string::npos, true);
}

TEST(PackageInfo, VersionPrintsBackUnchanged) {
  auto package = manifest::build_package_info();
  ASSERT_TRUE(package);
  EXPECT_EQ(package->name, "Varlo Viewer");
  EXPECT_EQ(package->version.to_string(), "1.10.0");
  EXPECT_EQ(package->version.minor, 10u);
}

struct VersionCase {
  const char* a;
  const char* b;
  int order;
};

void PrintTo(const VersionCase& r, std::ostream* os) { *os << r.a << " " << r.b; }

class VersionOrder : public testing::TestWithParam<VersionCase> {};

TEST_P(VersionOrder, FollowsSemanticPrecedence) {
  auto a = manifest::parse_semantic_version(GetParam().a);
  auto b = manifest::parse_semantic_version(GetParam().b);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(manifest::compare_versions(*a, *b), GetParam().order) << GetParam().a << " vs " << GetParam().b;
}

// Numeric parts compare as numbers (9 before 10), and a pre-release sorts before its release.
// Numeric pre-release identifiers compare as numbers ("rc.2" before "rc.10") and sort below
// alphanumeric ones ("1" before "alpha"). Build metadata after "+" is ignored.
INSTANTIATE_TEST_SUITE_P(Table, VersionOrder,
                         testing::Values(VersionCase{"1.9.0", "1.10.0", -1}, VersionCase{"1.10.1", "1.10.0", 1},
                                         VersionCase{"1.10.0", "1.10.0", 0}, VersionCase{"2.0.0", "1.99.99", 1},
                                         VersionCase{"1.10.0-rc.1", "1.10.0", -1},
                                         VersionCase{"1.10.0-rc.2", "1.10.0-rc.10", -1},
                                         VersionCase{"1.10.0-alpha", "1.10.0-1", 1},
                                         VersionCase{"1.10.0+build.5", "1.10.0", 0}),
                         PrintedName{});

// Each text breaks one rule: fewer or more than three parts, a leading zero, a non-numeric part,
// an empty pre-release or build suffix, a "v" prefix, or an empty part.
TEST(SemanticVersion, RejectsMalformedTexts) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3+", "v1.2.3", "1..3"})
    EXPECT_FALSE(manifest::parse_semantic_version(text)) << text;
}

}  // namespace
