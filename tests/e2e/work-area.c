/* Helper of the first-picture test: narrows the screen's work area, which a maximised window
 * fills, by a dock window whose strut reserves the screen's right part, until it is ended (SIGTERM).
 * Prints "ready" once the window manager's work area has shrunk.
 *
 *   work-area WIDTH     (the work area's width in screen pixels)
 *
 * Exits 1 when the window manager does not shrink the work area within 5 s. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static long work_area_width(Display *display, Window root) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char *data = NULL;
  long width = -1;
  if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False), 0, 4, False, XA_CARDINAL, &type,
                         &format, &count, &after, &data) == Success &&
      data && count >= 4)
    width = ((long *)data)[2];
  if (data) XFree(data);
  return width;
}

static void pause_until_ended(void) {
  struct timespec second = {1, 0};
  nanosleep(&second, NULL);
}

int main(int argc, char **argv) {
  if (argc != 2 || atoi(argv[1]) <= 0) {
    fprintf(stderr, "usage: work-area WIDTH\n");
    return 2;
  }
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "work-area: no display\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  const int screen_width = DisplayWidth(display, DefaultScreen(display));
  const int screen_height = DisplayHeight(display, DefaultScreen(display));
  const long reserved = screen_width - atoi(argv[1]);
  /* One pixel in the screen's corner: the window manager may place a dock where it likes, and only
   * its strut matters. */
  Window dock = XCreateSimpleWindow(display, root, screen_width - 1, screen_height - 1, 1, 1, 0, 0, 0);
  Atom dock_type = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
  XChangeProperty(display, dock, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                  (unsigned char *)&dock_type, 1);
  /* left, right, top, bottom, then the start and end of each edge's strip */
  long strut[12] = {0, reserved, 0, 0, 0, 0, 0, screen_height - 1, 0, 0, 0, 0};
  XChangeProperty(display, dock, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                  (unsigned char *)strut, 12);
  XChangeProperty(display, dock, XInternAtom(display, "_NET_WM_STRUT", False), XA_CARDINAL, 32, PropModeReplace,
                  (unsigned char *)strut, 4);
  XMapWindow(display, dock);
  XFlush(display);
  struct timespec pause = {0, 20 * 1000 * 1000};
  for (int i = 0; i < 250; i++) {
    if (work_area_width(display, root) == screen_width - reserved) {
      printf("ready\n");
      fflush(stdout);
      for (;;) pause_until_ended();
    }
    nanosleep(&pause, NULL);
  }
  fprintf(stderr, "work-area: the work area did not shrink\n");
  return 1;
}
