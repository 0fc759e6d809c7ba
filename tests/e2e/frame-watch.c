/* Helper of the first-screen test: records what the X screen shows for DURATION_MS, each time it
 * changes, a quarter of its size in each direction (every fourth pixel of every fourth row), and
 * writes the frames to OUT: a line "WIDTH HEIGHT COUNT", then COUNT records of the monotonic clock
 * in milliseconds (a double, the clock Node's process.hrtime reads) and WIDTH * HEIGHT RGB pixels.
 * It prints "ready" once it has recorded the first frame; SIGTERM ends the recording early, once
 * it has recorded the screen as it is then (the frames so far are written).
 *
 *   frame-watch DURATION_MS OUT */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { STEP = 4, MOST_FRAMES = 2000 };

static volatile sig_atomic_t ended;

static void end_recording(int signal) {
  (void)signal;
  ended = 1;
}

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: frame-watch DURATION_MS OUT\n");
    return 2;
  }
  const double duration = atof(argv[1]);
  Display *display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "frame-watch: no display\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  const int width = attributes.width / STEP, height = attributes.height / STEP;
  const size_t size = (size_t)width * height * 3;
  unsigned char *frames = malloc(size * MOST_FRAMES);
  double *times = malloc(sizeof *times * MOST_FRAMES);
  int count = 0;
  const double end = now_ms() + duration;
  signal(SIGTERM, end_recording);
  for (int last = 0; !last && now_ms() < end && count < MOST_FRAMES;) {
    // The screen is taken once more after the signal: a slow frame begun before it may predate
    // what the caller saw on the screen before it stopped the recording.
    last = ended;
    const double at = now_ms();
    XImage *image = XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (!image) continue;
    unsigned char *frame = frames + size * count;
    for (int y = 0; y < height; y++) {
      for (int x = 0; x < width; x++) {
        unsigned long pixel = XGetPixel(image, x * STEP, y * STEP);
        unsigned char *out = frame + ((size_t)y * width + x) * 3;
        out[0] = (pixel >> 16) & 0xff;
        out[1] = (pixel >> 8) & 0xff;
        out[2] = pixel & 0xff;
      }
    }
    XDestroyImage(image);
    if (count == 0 || memcmp(frame, frame - size, size) != 0) {
      times[count++] = at;
      if (count == 1) {
        puts("ready");
        fflush(stdout);
      }
    }
  }
  FILE *out = fopen(argv[2], "wb");
  if (!out) return 2;
  fprintf(out, "%d %d %d\n", width, height, count);
  for (int i = 0; i < count; i++) {
    fwrite(&times[i], sizeof times[i], 1, out);
    fwrite(frames + size * i, 1, size, out);
  }
  fclose(out);
  return 0;
}
