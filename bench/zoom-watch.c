/* Helper of bench/zoom: acts on the X server as a user's keyboard and mouse do (XTEST) and watches
 * a region of the screen, black box. Times are on the monotonic clock, in milliseconds.
 *
 *   zoom-watch width X Y
 *     prints the width of the run of bench-picture pixels (green, as picture-watch tells them)
 *     through X, Y on row Y: the picture's drawn width.
 *   zoom-watch sharp TIMEOUT_MS THRESHOLD X Y W H KEYSYM COUNT
 *     presses KEYSYM COUNT times at once, then prints "<ms> <sharpness>" once the region W x H at
 *     X, Y shows something new that is sharp (its mean step between horizontal neighbours in
 *     green is THRESHOLD or more: the bench picture's single-pixel grain is on screen, not a
 *     smaller picture enlarged), the time counted from the first press. Prints the region's
 *     sharpness before the press first. Exits 1 on timeout.
 *   zoom-watch drag DURATION_MS STEP_MS DX DY X Y W H
 *     presses the left button at the pointer's place, moves the pointer by DX, DY every STEP_MS
 *     for DURATION_MS, then releases it; meanwhile records each time the region changes. Prints
 *     "<changes> <changes per second> <longest gap ms> <first change ms>", the gap being the
 *     longest time without a change from the first change to the last motion. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void pause_ms(double ms) {
  struct timespec t = {(time_t)(ms / 1e3), (long)((ms - (time_t)(ms / 1e3) * 1e3) * 1e6)};
  nanosleep(&t, NULL);
}

static int green(unsigned long pixel) {
  int r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
  return g - r > 40 && g - b > 40;
}

/* The mean absolute step of green between horizontal neighbours in `image`. */
static double sharpness_of(XImage *image, int w, int h) {
  double sum = 0;
  for (int row = 0; row < h; row++) {
    int last = (XGetPixel(image, 0, row) >> 8) & 0xff;
    for (int column = 1; column < w; column++) {
      int g = (XGetPixel(image, column, row) >> 8) & 0xff;
      sum += abs(g - last);
      last = g;
    }
  }
  return sum / ((double)h * (w - 1));
}

static int usage(void) {
  fprintf(stderr,
          "usage: zoom-watch width X Y\n"
          "       zoom-watch sharp TIMEOUT_MS THRESHOLD X Y W H KEYSYM COUNT\n"
          "       zoom-watch drag DURATION_MS STEP_MS DX DY X Y W H\n");
  return 2;
}

static int width_at(Display *display, Window root, int x, int y) {
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  XImage *image = XGetImage(display, root, 0, y, attributes.width, 1, AllPlanes, ZPixmap);
  if (!image) return 2;
  int left = x, right = x;
  while (left > 0 && green(XGetPixel(image, left - 1, 0))) left--;
  while (right < attributes.width - 1 && green(XGetPixel(image, right + 1, 0))) right++;
  printf("%d\n", green(XGetPixel(image, x, 0)) ? right - left + 1 : 0);
  XDestroyImage(image);
  return 0;
}

static int sharp(Display *display, Window root, char **argv) {
  const double timeout = atof(argv[0]), threshold = atof(argv[1]);
  const int x = atoi(argv[2]), y = atoi(argv[3]), w = atoi(argv[4]), h = atoi(argv[5]);
  const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(argv[6]));
  const int count = atoi(argv[7]);
  if (!key || w < 2 || h < 1 || count < 1) return usage();
  XImage *before = XGetImage(display, root, x, y, w, h, AllPlanes, ZPixmap);
  if (!before) return 2;
  printf("before %.2f\n", sharpness_of(before, w, h));
  const double began = now_ms();
  for (int i = 0; i < count; i++) {
    XTestFakeKeyEvent(display, key, True, 0);
    XTestFakeKeyEvent(display, key, False, 0);
  }
  XFlush(display);
  int code = 1;
  while (code && now_ms() < began + timeout) {
    XImage *image = XGetImage(display, root, x, y, w, h, AllPlanes, ZPixmap);
    if (!image) continue;
    const double at = now_ms(), seen = sharpness_of(image, w, h);
    if (seen >= threshold && memcmp(image->data, before->data, (size_t)image->bytes_per_line * h) != 0) {
      printf("%.3f %.2f\n", at - began, seen);
      code = 0;
    }
    XDestroyImage(image);
    if (code) pause_ms(1);
  }
  XDestroyImage(before);
  return code;
}

static int drag(Display *display, Window root, char **argv) {
  const double duration = atof(argv[0]), step = atof(argv[1]);
  const int dx = atoi(argv[2]), dy = atoi(argv[3]);
  const int x = atoi(argv[4]), y = atoi(argv[5]), w = atoi(argv[6]), h = atoi(argv[7]);
  if (step <= 0 || w < 1 || h < 1) return usage();
  const size_t size = (size_t)w * h * 4;
  unsigned char *last = calloc(1, size);
  XImage *first = XGetImage(display, root, x, y, w, h, AllPlanes, ZPixmap);
  if (!first) return 2;
  memcpy(last, first->data, size);
  XDestroyImage(first);
  XTestFakeButtonEvent(display, 1, True, 0);
  XFlush(display);
  const double began = now_ms();
  double next_move = began + step, first_change = -1, previous_change = -1, longest_gap = 0, last_move = began;
  int changes = 0;
  while (now_ms() < began + duration) {
    if (now_ms() >= next_move) {
      XTestFakeRelativeMotionEvent(display, dx, dy, 0);
      XFlush(display);
      last_move = now_ms();
      next_move += step;
    }
    XImage *image = XGetImage(display, root, x, y, w, h, AllPlanes, ZPixmap);
    if (!image) continue;
    const double at = now_ms();
    if (memcmp(image->data, last, size) != 0) {
      memcpy(last, image->data, size);
      changes++;
      if (first_change < 0) first_change = at;
      if (previous_change >= 0 && at - previous_change > longest_gap) longest_gap = at - previous_change;
      previous_change = at;
    }
    XDestroyImage(image);
  }
  XTestFakeButtonEvent(display, 1, False, 0);
  XFlush(display);
  if (previous_change >= 0 && last_move - previous_change > longest_gap) longest_gap = last_move - previous_change;
  const double span = first_change < 0 ? duration : last_move - first_change;
  printf("%d %.1f %.1f %.1f\n", changes, span > 0 ? changes * 1000.0 / span : 0, longest_gap,
         first_change < 0 ? -1 : first_change - began);
  free(last);
  return 0;
}

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "zoom-watch: no display\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  int code;
  if (strcmp(argv[1], "width") == 0 && argc == 4)
    code = width_at(display, root, atoi(argv[2]), atoi(argv[3]));
  else if (strcmp(argv[1], "sharp") == 0 && argc == 10)
    code = sharp(display, root, argv + 2);
  else if (strcmp(argv[1], "drag") == 0 && argc == 10)
    code = drag(display, root, argv + 2);
  else
    code = usage();
  fflush(stdout);
  XCloseDisplay(display);
  return code;
}
