// The native first picture: a layer over the web view's place in the window that shows the
// picture named on the command line, decoded on a thread, where the page will show it, until the
// page reports that its own picture is on screen.
#pragma once

#include <string>

#include <gtk/gtk.h>

#include "host/core_entry.h"
#include "launcher/placement.h"

namespace launcher {

// Before GTK starts: reads the page's layout and, when `path` names a quick picture and the
// layout knows the window's size from the last run, starts decoding it on a thread at once.
void start_first_picture(const std::string& path);

// Puts the layer over `overlay` (whose main child will be the web view) and starts the decode if
// it waits, for a window of size `window` (the size it is expected to get; the layer places the
// picture by the size it really gets).
void show_first_picture(GtkOverlay* overlay, Size window);

// Whether the picture is on screen, or none is coming.
bool first_picture_settled();

// The launch picture for the route that makes the page's screen picture (VarloLaunch's
// launch_picture): the decoded picture when `fd` is the file that was decoded. Any thread.
bool launch_picture(int fd, VarloPicture* picture);

// The page's reports: "page" (its first frame is on screen), "picture" (its first picture is on
// screen, placed and painted), "no-picture" (it will show none), "keys" (it takes the keys: those
// kept meanwhile are given to it). Main thread.
void on_page_report(const char* what);

}  // namespace launcher
