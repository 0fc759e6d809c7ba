/*
 * Holds the application's activate and open signals while the core loads. hold_requests connects
 * two handlers that append each signal to HeldRequests as a Request. release_requests disconnects
 * them and moves the list into an idle callback that re-emits the requests in arrival order. The
 * callback takes its own reference to the application and its own list, so the held record can be
 * reset at once.
 */
#include "shell/held_requests.h"

namespace shell {

namespace {
void keep_activation(GApplication*, gpointer data) { static_cast<HeldRequests*>(data)->requests.push_back({}); }

void keep_files(GApplication*, GFile** files, gint count, const gchar*, gpointer data) {
  HeldRequests::Request request{true, {}};
  for (gint i = 0; i < count; ++i) {
    gchar* uri = g_file_get_uri(files[i]);
    request.uris.emplace_back(uri);
    g_free(uri);
  }
  static_cast<HeldRequests*>(data)->requests.push_back(std::move(request));
}

struct Replay {
  GApplication* app;
  std::vector<HeldRequests::Request> requests;
};

gboolean replay(gpointer data) {
  auto* held = static_cast<Replay*>(data);
  for (const HeldRequests::Request& request : held->requests) {
    if (!request.open) {
      g_application_activate(held->app);
      continue;
    }
    std::vector<GFile*> files;
    files.reserve(request.uris.size());
    for (const std::string& uri : request.uris) files.push_back(g_file_new_for_uri(uri.c_str()));
    // The GFiles given to the original signal were not kept, only their URIs, so new GFiles are
    // made here; the hint is empty.
    g_application_open(held->app, files.data(), gint(files.size()), "");
    for (GFile* file : files) g_object_unref(file);
  }
  g_object_unref(held->app);
  delete held;
  return G_SOURCE_REMOVE;
}
}  // namespace

void hold_requests(GApplication* app, HeldRequests& held) {
  held.app = app;
  held.activate_handler = g_signal_connect(app, "activate", G_CALLBACK(keep_activation), &held);
  held.open_handler = g_signal_connect(app, "open", G_CALLBACK(keep_files), &held);
}

void release_requests(HeldRequests& held) {
  if (!held.app) return;
  g_signal_handler_disconnect(held.app, held.activate_handler);
  g_signal_handler_disconnect(held.app, held.open_handler);
  if (!held.requests.empty())
    g_idle_add(replay, new Replay{G_APPLICATION(g_object_ref(held.app)), std::move(held.requests)});
  // Clears the app along with the rest, so a second release stops at the null check.
  held = {};
}

}  // namespace shell
