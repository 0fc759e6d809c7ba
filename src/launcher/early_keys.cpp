/*
 * Holds key events in a shared static while keeping is on: keep_key copies and swallows each
 * event, and release_early_keys replays the copies through gtk_main_do_event.
 */
#include "launcher/early_keys.h"

#include <vector>

namespace launcher {

namespace {

struct EarlyKeys {
  bool keeping = false;
  std::vector<GdkEvent*> kept;
};

EarlyKeys& early_keys() {
  static EarlyKeys instance;
  return instance;
}

gboolean keep_key(GtkWidget*, GdkEvent* event, gpointer) {
  EarlyKeys& keys = early_keys();
  if (!keys.keeping) return FALSE;
  keys.kept.push_back(gdk_event_copy(event));
  return TRUE;
}

}  // namespace

void keep_early_keys(GtkWindow* window) {
  early_keys().keeping = true;
  g_signal_connect(window, "key-press-event", G_CALLBACK(keep_key), nullptr);
  g_signal_connect(window, "key-release-event", G_CALLBACK(keep_key), nullptr);
}

void release_early_keys() {
  EarlyKeys& keys = early_keys();
  if (!keys.keeping) return;
  keys.keeping = false;
  // Keeping is turned off and the list moved out before the replay, so the replayed events pass
  // keep_key untouched.
  std::vector<GdkEvent*> kept = std::move(keys.kept);
  for (GdkEvent* event : kept) {
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

}  // namespace launcher
