// What later launches hand over before the core's handlers exist: kept, then given to those
// handlers in their order once the main loop runs.
#include "shell/held_requests.h"

#include <gtest/gtest.h>

namespace {

struct Seen {
  std::vector<std::string> calls;
};

void on_activate(GApplication*, gpointer data) { static_cast<Seen*>(data)->calls.push_back("activate"); }

void on_open(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
  std::string call = "open";
  for (gint i = 0; i < count; ++i) {
    gchar* uri = g_file_get_uri(files[i]);
    call += std::string(" ") + uri;
    g_free(uri);
  }
  static_cast<Seen*>(data)->calls.push_back(call);
}

GFile* file(const char* path) { return g_file_new_for_path(path); }

TEST(HeldRequests, KeptUntilReleasedThenGivenInTheirOrderFromTheMainLoop) {
  GApplication* app = g_application_new("com.varlo.viewer.HeldRequestsTest",
                                        GApplicationFlags(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_NON_UNIQUE));
  ASSERT_TRUE(g_application_register(app, nullptr, nullptr));
  shell::HeldRequests held;
  shell::hold_requests(app, held);

  GFile* files[] = {file("/tmp/a b.jpg"), file("/tmp/c.png")};
  g_application_open(app, files, 2, "");
  g_application_activate(app);
  g_application_open(app, files + 1, 1, "");
  for (GFile* f : files) g_object_unref(f);
  ASSERT_EQ(held.requests.size(), 3u);

  Seen seen;
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), &seen);
  g_signal_connect(app, "open", G_CALLBACK(on_open), &seen);
  shell::release_requests(held);
  EXPECT_TRUE(seen.calls.empty()) << "given only once the main loop runs";
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(seen.calls, (std::vector<std::string>{"open file:///tmp/a%20b.jpg file:///tmp/c.png", "activate",
                                                  "open file:///tmp/c.png"}));

  // Released once: later requests go to the connected handlers alone, and a second release does nothing.
  g_application_activate(app);
  shell::release_requests(held);
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(seen.calls.size(), 4u);
  g_object_unref(app);
}

}  // namespace
