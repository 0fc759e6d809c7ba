// What the executable has made before it calls the core library (the registered application, the
// shown window, the launch picture), handed to the shell as it starts. A plain C record, as it
// crosses the boundary between the executable and the core library (host/core_entry.h).
#pragma once

#include <gtk/gtk.h>

namespace shell {
struct HeldRequests;
}

extern "C" {

// The launch picture as the executable decoded it: upright, in sRGB, 4 bytes a pixel in cairo's
// RGB24 order (B, G, R, unused on little-endian machines), `pixels` from malloc for the receiver
// to free.
struct VarloPicture {
  unsigned char* pixels;
  int width, height, stride;
  int natural_width, natural_height;  // the whole picture's size, upright
  bool from_profile;                  // its colours converted from the file's colour profile
};

struct VarloLaunch {
  // Registered, with this process as the primary instance; null when the core registers it itself.
  GtkApplication* app;
  // The main window, already shown, and the container inside it where the web view goes; null
  // when the core creates the window itself.
  GtkWindow* window;
  GtkContainer* view_slot;
  // Receives the page's reports about its first screen ("page", "picture", "no-picture", "keys").
  void (*page_report)(const char* what);
  // The launch picture when the file open as `fd` is the launch file, waiting for its decode when
  // one is under way; false when there is none for it. Any thread; null when nothing was decoded.
  bool (*launch_picture)(int fd, VarloPicture* picture);
  // What later launches handed over since the registration, for the core's handlers; null when
  // the core registers the application itself.
  shell::HeldRequests* held_requests;
};
}
