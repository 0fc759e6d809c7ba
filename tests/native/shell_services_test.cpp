/*
 * Checks three shell services with parameterised GoogleTest tables: the glob pattern built for a
 * file extension, whether GTK's own file filter shows names by those patterns in any letter case,
 * and the lookup of named standard folders as absolute paths. Each row type has a PrintTo that
 * prints only its name field, so failure output names the row.
 */
#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>

#include "shell/services/dialog.h"
#include "shell/services/path.h"
#include "test_names.h"

namespace {

struct PatternRow {
  const char* extension;
  const char* pattern;
};

void PrintTo(const PatternRow& r, std::ostream* os) { *os << r.extension; }

class ExtensionPattern : public testing::TestWithParam<PatternRow> {};

TEST_P(ExtensionPattern, MatchesTheExtensionInAnyLetterCase) {
  EXPECT_EQ(shell::extension_pattern(GetParam().extension), GetParam().pattern);
}

// Each letter becomes a bracket of its lower and upper case ("jpg" gives "*.[jJ][pP][gG]"). A
// digit stays as it is, "?" is bracketed so it matches only itself, and a lone "*" stays "*" with
// no "*." prefix.
INSTANTIATE_TEST_SUITE_P(Extensions, ExtensionPattern,
                         testing::Values(PatternRow{"jpg", "*.[jJ][pP][gG]"}, PatternRow{"JPG", "*.[jJ][pP][gG]"},
                                         PatternRow{"rw2", "*.[rR][wW]2"}, PatternRow{"*", "*"},
                                         PatternRow{"a?b", "*.[aA][?][bB]"}),
                         PrintedName{});

struct NameRow {
  const char* name;
  bool shown;
};

void PrintTo(const NameRow& r, std::ostream* os) { *os << r.name; }

class ImageFilter : public testing::TestWithParam<NameRow> {};

// The file chooser's own matcher, as the open dialog uses it.
TEST_P(ImageFilter, ShowsImagesWhateverTheirLetterCase) {
  // g_object_ref_sink takes the new filter's floating reference, so the g_object_unref at the end
  // frees it.
  GtkFileFilter* filter = GTK_FILE_FILTER(g_object_ref_sink(gtk_file_filter_new()));
  for (const char* extension : {"jpg", "heic", "rw2"})
    gtk_file_filter_add_pattern(filter, shell::extension_pattern(extension).c_str());
  // NOLINTNEXTLINE(bugprone-invalid-enum-default-initialization): no flags, then set one by one
  GtkFileFilterInfo info{};
  // Only the display name is flagged as filled in, so the patterns are matched against it alone.
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = GetParam().name;
  EXPECT_EQ(gtk_file_filter_filter(filter, &info) != FALSE, GetParam().shown) << GetParam().name;
  g_object_unref(filter);
}

// "e.jpeg" and the bare "jpg" are hidden: a pattern needs a dot followed by exactly the extension.
INSTANTIATE_TEST_SUITE_P(Names, ImageFilter,
                         testing::Values(NameRow{"IMG_0001.JPG", true}, NameRow{"a.jpg", true}, NameRow{"b.JpG", true},
                                         NameRow{"c.HEIC", true}, NameRow{"d.Rw2", true}, NameRow{"e.jpeg", false},
                                         NameRow{"jpg", false}, NameRow{"f.png", false}),
                         PrintedName{});

struct FolderRow {
  const char* name;
  bool known;
};

void PrintTo(const FolderRow& r, std::ostream* os) { *os << r.name; }

class StandardFolders : public testing::TestWithParam<FolderRow> {};

TEST_P(StandardFolders, ResolveToAbsolutePaths) {
  const std::optional<std::string> folder = shell::standard_folder(GetParam().name);
  ASSERT_EQ(folder.has_value(), GetParam().known) << GetParam().name;
  if (folder) {
    EXPECT_TRUE(g_path_is_absolute(folder->c_str())) << *folder;
  }
}

// Lookups are exact and case-sensitive, so "Home", an unknown name and the empty string give no
// folder.
INSTANTIATE_TEST_SUITE_P(Folders, StandardFolders,
                         testing::Values(FolderRow{"home", true}, FolderRow{"desktop", true},
                                         FolderRow{"document", true}, FolderRow{"picture", true},
                                         FolderRow{"download", true}, FolderRow{"cache", true},
                                         FolderRow{"audio", false}, FolderRow{"Home", false}, FolderRow{"", false}),
                         PrintedName{});

// These two names must equal GLib's own answers, not just be absolute.
TEST(StandardFolders, CacheIsTheUserCacheDirectory) {
  EXPECT_EQ(shell::standard_folder("cache"), std::string(g_get_user_cache_dir()));
  EXPECT_EQ(shell::standard_folder("home"), std::string(g_get_home_dir()));
}

}  // namespace
