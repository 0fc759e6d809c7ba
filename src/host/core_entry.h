// The meeting point of the executable and the program's core library, which the executable loads
// with dlopen once the window is on screen: what the executable has done before it calls the core.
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

// The core's entry: runs the program and answers its exit code.
int varlo_core_run(int argc, char** argv, const VarloLaunch* launch);
using VarloCoreRun = decltype(&varlo_core_run);
}

inline constexpr const char* kCoreRunSymbol = "varlo_core_run";
