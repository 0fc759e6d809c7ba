#include "launcher/first_picture.h"

#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "launcher/early_keys.h"
#include "launcher/quick_picture.h"
#include "shell/startup_steps.h"

namespace launcher {

namespace {
// The page's background, so that the window never shows a light frame before the page.
constexpr double kBackground = kPageBackground / 255.0;
// The page's thumbnail bar's own background (without its thumbnails, which come later).
constexpr double kThumbnailBarOpacity = 0.8;
// The page's toolbar's background (without its buttons), shown while the pointer is over the window.
constexpr double kToolbarOpacity = 0.7;
// A page that never reports must not stay hidden behind the layer, nor go without keys; counted
// from the page's first frame, which a slow machine may take long to draw.
constexpr guint kLongestCoverSeconds = 30;

// The picture scaled to its box at the window's pixel ratio, which the layer draws as it is.
struct ShownPicture {
  Surface pixels;
  Box box;  // device pixels
  int ratio = 1;
};

struct Layer {
  GtkWidget* area = nullptr;  // null before the layer is shown and once it has gone
  bool removed = false;
  std::string path;  // the launch picture, when it is a quick one
  bool decoding = false;
  PageLayout layout;
  DecodedPicture picture;
  ShownPicture shown;
  bool expecting_picture = false;  // a decode runs or has given a picture
  bool page_shown = false;         // the page's first frame is on screen
  bool dirty = false;              // the picture has come and waits to be drawn
  bool thumbnail_bar = false;      // the page will lay its thumbnail bar over the picture
  int images = 0;                  // in the launch file's folder
};

Layer& layer() {
  static Layer instance;
  return instance;
}

// The decoded picture kept for the page's first screen picture, which would otherwise decode the
// same file again: the decode thread puts it here, the route's workers take a copy, and it goes
// once given or once the page shows its own picture.
struct Handover {
  std::mutex lock;
  std::condition_variable decoded;
  bool decoding = false;
  struct stat file {};  // the launch file as it was when its decode started
  Surface pixels;
  Size natural;
  bool from_profile = false;
};

Handover& handover() {
  static Handover instance;
  return instance;
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

void let_go_of_handover() {
  Handover& h = handover();
  std::lock_guard guard(h.lock);
  h.pixels.reset();
  h.file = {};
}

void remove_layer() {
  Layer& l = layer();
  l.removed = true;
  if (!l.area) return;
  gtk_widget_destroy(l.area);
  l.area = nullptr;
  l.picture = {};
  l.shown = {};
}

// The layer's size once laid out (width << 32 | height), read by the decode thread.
std::atomic<int64_t> g_layer_size = 0;

void on_size_allocate(GtkWidget*, GdkRectangle* allocation, gpointer) {
  g_layer_size = int64_t(allocation->width) << 32 | uint32_t(allocation->height);
}

Size layer_size_or(Size expected) {
  int64_t packed = g_layer_size;
  return packed ? Size{int(packed >> 32), int(packed & 0xffffffff)} : expected;
}

ShownPicture shown_in(const DecodedPicture& picture, const PageLayout& layout, Size window, int ratio) {
  Box box = picture_box(layout, window, picture.natural, ratio);
  if (box.width <= 0 || box.height <= 0) return {};
  const Size device{box.width, box.height};
  cairo_surface_t* pixels = picture.pixels.get();
  Surface shown =
      cairo_image_surface_get_width(pixels) == device.width && cairo_image_surface_get_height(pixels) == device.height
          ? Surface(cairo_surface_reference(pixels))
          : scaled_to(pixels, device);
  cairo_surface_set_device_scale(shown.get(), ratio, ratio);
  return {std::move(shown), box, ratio};
}

bool same_box(const Box& a, const Box& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// No picture is coming after all: the layer goes once the page is on screen.
void give_up_picture() {
  Layer& l = layer();
  l.picture = {};
  l.shown = {};
  l.expecting_picture = false;
  if (l.page_shown) remove_layer();
}

// Whether the pointer is over the window, where the page shows its toolbar.
bool pointer_over(GtkWidget* widget) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  GdkWindow* under = pointer ? gdk_device_get_window_at_position(pointer, nullptr, nullptr) : nullptr;
  GdkWindow* own = gtk_widget_get_window(widget);
  return under && own && gdk_window_get_toplevel(under) == gdk_window_get_toplevel(own);
}

gboolean draw_layer(GtkWidget* widget, cairo_t* cr, gpointer) {
  Layer& l = layer();
  l.dirty = false;
  cairo_set_source_rgb(cr, kBackground, kBackground, kBackground);
  cairo_paint(cr);
  if (!l.picture.pixels) return TRUE;
  Size window{gtk_widget_get_allocated_width(widget), gtk_widget_get_allocated_height(widget)};
  // The page's toolbar and information panel lie over the picture; where the layer cannot draw
  // them as the page will, it draws no picture rather than one that changes at the hand-over.
  std::optional<Box> toolbar = pointer_over(widget) ? toolbar_box(l.layout, window, l.images) : Box{};
  if (!toolbar || l.layout.info_visible) {
    give_up_picture();
    return TRUE;
  }
  const int ratio = gtk_widget_get_scale_factor(widget);
  if (!l.shown.pixels || l.shown.ratio != ratio ||
      !same_box(l.shown.box, picture_box(l.layout, window, l.picture.natural, ratio)))
    l.shown = shown_in(l.picture, l.layout, window, ratio);
  if (!l.shown.pixels) return TRUE;
  shell::startup_step("first-picture-drawn");
  cairo_set_source_surface(cr, l.shown.pixels.get(), double(l.shown.box.x) / ratio, double(l.shown.box.y) / ratio);
  cairo_paint(cr);
  if (l.thumbnail_bar) {
    Box bar = thumbnail_bar_box(l.layout, window);
    cairo_set_source_rgba(cr, 0, 0, 0, kThumbnailBarOpacity);
    cairo_rectangle(cr, bar.x, bar.y, bar.width, bar.height);
    cairo_fill(cr);
  }
  if (toolbar->height > 0) {
    cairo_set_source_rgba(cr, 0, 0, 0, kToolbarOpacity);
    cairo_rectangle(cr, toolbar->x, toolbar->y, toolbar->width, toolbar->height);
    cairo_fill(cr);
  }
  return TRUE;
}

// The pointer came into the window or left it: the toolbar's ground follows, as the page's toolbar.
gboolean on_crossing(GtkWidget*, GdkEvent*, gpointer) {
  if (GtkWidget* area = layer().area) gtk_widget_queue_draw(area);
  return FALSE;
}

// Main thread: the decode thread's result.
void take_picture(DecodedPicture picture, ShownPicture shown, int images) {
  Layer& l = layer();
  if (l.removed) return;
  if (!picture.pixels) {
    give_up_picture();
    return;
  }
  l.picture = std::move(picture);
  l.shown = std::move(shown);
  l.images = images;
  l.thumbnail_bar = shows_thumbnail_bar(l.layout, images);
  l.dirty = true;
  if (l.area) gtk_widget_queue_draw(l.area);
}

gboolean cover_too_long(gpointer) {
  remove_layer();
  release_early_keys();
  return G_SOURCE_REMOVE;
}

// Decodes the launch picture on a thread for a window of size `window`; the result comes to the
// main loop.
void start_decoding(Size window) {
  Layer& l = layer();
  if (l.decoding || l.path.empty()) return;
  l.decoding = true;
  {
    Handover& h = handover();
    std::lock_guard guard(h.lock);
    h.decoding = stat(l.path.c_str(), &h.file) == 0;
  }
  std::thread([path = l.path, layout = l.layout, window] {
    struct Result {
      DecodedPicture picture;
      ShownPicture shown;
      int images = 0;
    };
    auto result = std::make_unique<Result>();
    result->picture = decode_first_picture(path, layout, window);
    if (result->picture.pixels) result->images = folder_image_count(path);
    // Scaled here for the size the window has by now, so that drawing it costs nothing.
    if (result->picture.pixels)
      result->shown = shown_in(result->picture, layout, layer_size_or(window), layout.pixel_ratio);
    {
      Handover& h = handover();
      std::lock_guard guard(h.lock);
      // The page's picture of a transparent file keeps its transparency: made from the file.
      if (result->picture.pixels && !result->picture.transparent)
        h.pixels = Surface(cairo_surface_reference(result->picture.pixels.get()));
      h.natural = result->picture.natural;
      h.from_profile = result->picture.from_profile;
      h.decoding = false;
    }
    handover().decoded.notify_all();
    shell::startup_step("first-picture-decoded");
    g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer data) {
          std::unique_ptr<Result> done(static_cast<Result*>(data));
          take_picture(std::move(done->picture), std::move(done->shown), done->images);
          return G_SOURCE_REMOVE;
        },
        result.release(), nullptr);
  }).detach();
}
}  // namespace

void start_first_picture(const std::string& path) {
  Layer& l = layer();
  l.layout = read_page_layout();
  if (path.empty() || quick_format(path) == QuickFormat::None) return;
  l.path = path;
  l.expecting_picture = true;
  if (l.layout.window_width > 0 && l.layout.window_height > 0)
    start_decoding({l.layout.window_width, l.layout.window_height});
}

void show_first_picture(GtkOverlay* overlay, Size window) {
  Layer& l = layer();
  l.area = gtk_drawing_area_new();
  g_signal_connect(l.area, "draw", G_CALLBACK(draw_layer), nullptr);
  g_signal_connect(l.area, "size-allocate", G_CALLBACK(on_size_allocate), nullptr);
  GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(overlay));
  gtk_widget_add_events(toplevel, GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK);
  g_signal_connect(toplevel, "enter-notify-event", G_CALLBACK(on_crossing), nullptr);
  g_signal_connect(toplevel, "leave-notify-event", G_CALLBACK(on_crossing), nullptr);
  gtk_overlay_add_overlay(overlay, l.area);
  gtk_overlay_set_overlay_pass_through(overlay, l.area, TRUE);
  // A decode that waited for the window makes its picture for the window's own scale.
  if (!l.decoding) l.layout.pixel_ratio = gtk_widget_get_scale_factor(GTK_WIDGET(overlay));
  start_decoding(window);
}

bool first_picture_settled() {
  const Layer& l = layer();
  return l.removed || !l.expecting_picture || (l.picture.pixels && !l.dirty);
}

void on_page_report(const char* what) {
  Layer& l = layer();
  std::string report = what ? what : "";
  if (report == "page") {
    if (!l.page_shown) g_timeout_add_seconds(kLongestCoverSeconds, cover_too_long, nullptr);
    l.page_shown = true;
    if (!l.expecting_picture) remove_layer();
  } else if (report == "picture" || report == "no-picture") {
    remove_layer();
    let_go_of_handover();
  } else if (report == "keys") {
    release_early_keys();
  }
}

bool launch_picture(int fd, VarloPicture* picture) {
  struct stat file {};
  if (fstat(fd, &file) != 0) return false;
  Handover& h = handover();
  std::unique_lock guard(h.lock);
  if (!same_file(h.file, file)) return false;
  h.decoded.wait(guard, [&] { return !h.decoding; });
  if (!h.pixels || !same_file(h.file, file)) return false;
  cairo_surface_t* surface = h.pixels.get();
  const int height = cairo_image_surface_get_height(surface), stride = cairo_image_surface_get_stride(surface);
  auto* pixels = static_cast<unsigned char*>(std::malloc(size_t(stride) * size_t(height)));
  if (!pixels) return false;
  std::memcpy(pixels, cairo_image_surface_get_data(surface), size_t(stride) * size_t(height));
  *picture = {pixels,        cairo_image_surface_get_width(surface), height, stride, h.natural.width, h.natural.height,
              h.from_profile};
  guard.unlock();
  let_go_of_handover();  // one screen picture is made from it; a later one is another box
  return true;
}

}  // namespace launcher
