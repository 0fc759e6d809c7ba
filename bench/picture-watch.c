/* Helper of bench/open: waits until the X screen shows the bench picture at every given point and
 * prints the monotonic clock then, in milliseconds (the clock Node's process.hrtime reads).
 *
 *   picture-watch TIMEOUT_MS X,Y [X,Y...]
 *
 * The bench picture is green throughout (green above red and blue by more than 40), which neither
 * the root window, the viewer's dark background, its empty screen nor a white first frame is.
 * Exits 1 on timeout. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int green_at(Display *display, Window root, int x, int y) {
  XImage *image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
  return g - r > 40 && g - b > 40;
}

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: picture-watch TIMEOUT_MS X,Y [X,Y...]\n");
    return 2;
  }
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "picture-watch: no display\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  int count = argc - 2;
  int *xs = calloc(count, sizeof *xs), *ys = calloc(count, sizeof *ys);
  for (int i = 0; i < count; i++) {
    if (sscanf(argv[i + 2], "%d,%d", &xs[i], &ys[i]) != 2) return 2;
  }
  double deadline = now_ms() + atof(argv[1]);
  struct timespec pause = {0, 2 * 1000 * 1000};
  while (now_ms() < deadline) {
    int all = 1;
    for (int i = 0; i < count && all; i++) all = green_at(display, root, xs[i], ys[i]);
    if (all) {
      printf("%.3f\n", now_ms());
      return 0;
    }
    nanosleep(&pause, NULL);
  }
  return 1;
}
