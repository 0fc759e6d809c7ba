/* Helper of bench/open and of the first-picture test: waits until the X screen shows the bench
 * picture at every given point and prints the monotonic clock then, in milliseconds (the clock
 * Node's process.hrtime reads). With --hold, it then keeps looking for HOLD_MS more and fails
 * (exit 3, printing the time of the first look that missed the picture) when the picture was
 * missing at any point at any look.
 *
 *   picture-watch TIMEOUT_MS [--hold HOLD_MS] X,Y [X,Y...]
 *
 * The bench picture is green throughout (green above red and blue by more than 40), which neither
 * the root window, the viewer's dark background, its empty screen nor a white first frame is.
 * Exits 1 on timeout. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

static int shown_at_all(Display *display, Window root, int count, const int *xs, const int *ys) {
  for (int i = 0; i < count; i++) {
    if (!green_at(display, root, xs[i], ys[i])) return 0;
  }
  return 1;
}

int main(int argc, char **argv) {
  double hold = 0;
  if (argc < 3) {
    fprintf(stderr, "usage: picture-watch TIMEOUT_MS [--hold HOLD_MS] X,Y [X,Y...]\n");
    return 2;
  }
  const double timeout = atof(argv[1]);
  if (argc > 3 && strcmp(argv[2], "--hold") == 0) {
    hold = atof(argv[3]);
    argv += 2;
    argc -= 2;
  }
  if (argc < 3) {
    fprintf(stderr, "usage: picture-watch TIMEOUT_MS [--hold HOLD_MS] X,Y [X,Y...]\n");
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
  double deadline = now_ms() + timeout;
  struct timespec pause = {0, 2 * 1000 * 1000};
  while (now_ms() < deadline) {
    if (shown_at_all(display, root, count, xs, ys)) {
      double shown = now_ms();
      printf("%.3f\n", shown);
      fflush(stdout);
      while (now_ms() < shown + hold) {
        if (!shown_at_all(display, root, count, xs, ys)) {
          printf("missing %.3f\n", now_ms());
          return 3;
        }
      }
      return 0;
    }
    nanosleep(&pause, NULL);
  }
  return 1;
}
