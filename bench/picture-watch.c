/* Helper of the benches and of the first-picture test: waits until the X screen shows the bench
 * picture at every given point and prints the monotonic clock then, in milliseconds (the clock
 * Node's process.hrtime reads). With --hold, it then keeps looking for HOLD_MS more and fails
 * (exit 3, printing the time of the first look that missed the picture) when the picture was
 * missing at any point at any look. With --press, it first presses KEY through XTEST, REPEAT
 * times GAP_MS apart (a press and its release each time), and prints "pressed" and the time of
 * the last press before it looks.
 *
 *   picture-watch TIMEOUT_MS [--colour red|green|blue] [--hold HOLD_MS]
 *                 [--press KEY [--repeat REPEAT] [--gap GAP_MS]] X,Y [X,Y...]
 *
 * A bench picture is green throughout (unless --colour names another): its colour above the two
 * others by more than 40, which neither the root window, the viewer's dark background, its empty
 * screen nor a white first frame is. Exits 1 on timeout. */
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

/* The channel the picture shows above the two others: 0 red, 1 green, 2 blue. */
static int channel = 1;

static int coloured_at(Display *display, Window root, int x, int y) {
  XImage *image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return 0;
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  int rgb[3] = {(pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff};
  return rgb[channel] - rgb[(channel + 1) % 3] > 40 && rgb[channel] - rgb[(channel + 2) % 3] > 40;
}

static int shown_at_all(Display *display, Window root, int count, const int *xs, const int *ys) {
  for (int i = 0; i < count; i++) {
    if (!coloured_at(display, root, xs[i], ys[i])) return 0;
  }
  return 1;
}

static void sleep_until(double ms) {
  struct timespec at = {(time_t)(ms / 1e3), (long)((ms - (time_t)(ms / 1e3) * 1e3) * 1e6)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, NULL) != 0) {
  }
}

/* Presses `key` `repeat` times `gap` ms apart; the time of the last press. */
static double press(Display *display, const char *key, int repeat, double gap) {
  KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
  double pressed = now_ms();
  for (int i = 0; i < repeat; i++) {
    if (i > 0) sleep_until(pressed + gap);
    XTestFakeKeyEvent(display, code, True, 0);
    XFlush(display);
    pressed = now_ms();
    XTestFakeKeyEvent(display, code, False, 0);
    XFlush(display);
  }
  return pressed;
}

static int usage(void) {
  fprintf(stderr,
          "usage: picture-watch TIMEOUT_MS [--colour red|green|blue] [--hold HOLD_MS] "
          "[--press KEY [--repeat REPEAT] [--gap GAP_MS]] X,Y [X,Y...]\n");
  return 2;
}

int main(int argc, char **argv) {
  if (argc < 3) return usage();
  const double timeout = atof(argv[1]);
  double hold = 0, gap = 0;
  const char *key = NULL;
  int repeat = 1, first_point = 2;
  for (; first_point + 1 < argc && strncmp(argv[first_point], "--", 2) == 0; first_point += 2) {
    const char *option = argv[first_point], *value = argv[first_point + 1];
    if (strcmp(option, "--hold") == 0) {
      hold = atof(value);
    } else if (strcmp(option, "--press") == 0) {
      key = value;
    } else if (strcmp(option, "--repeat") == 0) {
      repeat = atoi(value);
    } else if (strcmp(option, "--gap") == 0) {
      gap = atof(value);
    } else if (strcmp(option, "--colour") == 0) {
      const char *names[3] = {"red", "green", "blue"};
      channel = -1;
      for (int i = 0; i < 3; i++) {
        if (strcmp(value, names[i]) == 0) channel = i;
      }
      if (channel < 0) return usage();
    } else {
      return usage();
    }
  }
  if (first_point >= argc || repeat < 1) return usage();
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "picture-watch: no display\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  int count = argc - first_point;
  int *xs = calloc(count, sizeof *xs), *ys = calloc(count, sizeof *ys);
  for (int i = 0; i < count; i++) {
    if (sscanf(argv[first_point + i], "%d,%d", &xs[i], &ys[i]) != 2) return usage();
  }
  if (key) {
    int event, error, major, minor;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
      fprintf(stderr, "picture-watch: the display has no XTEST\n");
      return 2;
    }
    printf("pressed %.3f\n", press(display, key, repeat, gap));
    fflush(stdout);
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
