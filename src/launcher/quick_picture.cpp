/*
 * Chooses and runs the launcher's own first-picture decode: quick_format picks JPEG or PNG by name
 * and first bytes, decode_first_picture hands the path to that decoder, and the helpers here open
 * files, read them whole and make surfaces. PopulatedMemory maps buffers with their pages already
 * faulted in, and blank_surface ties one to a cairo surface. RowConversion converts colours on a
 * second thread: start first, written after each row, then finish before the pixels are used.
 */
#include "launcher/quick_picture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include <glib.h>

#include "files/descriptor.h"
#include "launcher/jpeg_picture.h"
#include "launcher/png_picture.h"

namespace launcher {

namespace {
// The suffixes are compared against a lowercased copy of the path, so ".JPG" matches ".jpg".
bool named_as(const std::string& path, std::initializer_list<const char*> suffixes) {
  gchar* lower = g_ascii_strdown(path.c_str(), -1);
  bool named = false;
  for (const char* suffix : suffixes) named = named || g_str_has_suffix(lower, suffix);
  g_free(lower);
  return named;
}

}  // namespace

PopulatedMemory::PopulatedMemory(size_t size) {
  // A size of 0 and a failed map both leave the object empty, so callers test data(), not the size
  // they asked for.
  if (size == 0) return;
  void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
  if (mapped == MAP_FAILED) return;
  data_ = static_cast<uint8_t*>(mapped);
  size_ = size;
}

PopulatedMemory::PopulatedMemory(PopulatedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

// Swapping hands this object's old mapping to `other`, which unmaps it when it is destroyed.
PopulatedMemory& PopulatedMemory::operator=(PopulatedMemory&& other) noexcept {
  std::swap(data_, other.data_);
  std::swap(size_, other.size_);
  return *this;
}

PopulatedMemory::~PopulatedMemory() {
  if (data_) munmap(data_, size_);
}

RegularFile open_regular_file(const std::string& path) {
  // With O_NONBLOCK, open returns at once on a FIFO that has no writer. fstat then rejects it, as
  // it rejects anything that is not a regular file.
  app_lib::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat file {};
  if (!fd || fstat(fd.get(), &file) != 0 || !S_ISREG(file.st_mode)) return {};
  return {std::move(fd), file.st_size};
}

PopulatedMemory read_whole_file(const std::string& path, size_t& length) {
  length = 0;
  const RegularFile file = open_regular_file(path);
  if (!file.fd || file.size <= 0) return {};
  PopulatedMemory memory(size_t(file.size));
  const ssize_t got = memory.data() ? app_lib::read_all(file.fd.get(), memory.data(), memory.size()) : -1;
  // Empty files and failed reads give an empty result. A short read keeps the full mapping, and
  // `length` is set to the bytes actually read.
  if (got <= 0) return {};
  length = size_t(got);
  return memory;
}

Surface blank_surface(cairo_format_t format, int width, int height) {
  const int stride = cairo_format_stride_for_width(format, width);
  auto memory = std::make_unique<PopulatedMemory>(stride > 0 && height > 0 ? size_t(stride) * size_t(height) : 0);
  // When there is no mapping (zero size or a failed mmap), cairo allocates the pixels itself.
  if (!memory->data()) return Surface(cairo_image_surface_create(format, width, height));
  Surface surface(cairo_image_surface_create_for_data(memory->data(), format, width, height, stride));
  static const cairo_user_data_key_t kMemory{};
  const auto unmap = [](void* owned) { delete static_cast<PopulatedMemory*>(owned); };
  // The surface's user data owns the mapping and deletes it along with the surface. When attaching
  // fails, `surface` is destroyed before `memory` on return, since locals unwind in reverse order,
  // so no surface outlives the memory it points into.
  if (cairo_surface_set_user_data(surface.get(), &kMemory, memory.get(), unmap) != CAIRO_STATUS_SUCCESS)
    return Surface(cairo_image_surface_create(format, width, height));
  // NOLINTNEXTLINE(bugprone-unused-return-value): the pointer is the surface's user data already
  (void)memory.release();  // the surface's now: unmapped with it
  return surface;
}

void RowConversion::start(std::shared_ptr<const app_lib::SrgbConversion> conversion, uint8_t* pixels, int width) {
  conversion_ = std::move(conversion);
  pixels_ = pixels;
  width_ = size_t(width);
  // The thread starts only after the fields it reads have been set.
  thread_ = std::thread([this] { convert(); });
}

void RowConversion::written(int rows) {
  {
    std::lock_guard guard(lock_);
    written_ = rows;
  }
  changed_.notify_one();
}

void RowConversion::finish() {
  // When nothing was started, there is no thread to stop.
  if (!thread_.joinable()) return;
  {
    std::lock_guard guard(lock_);
    finishing_ = true;
  }
  changed_.notify_one();
  thread_.join();
}

void RowConversion::convert() {
  int converted = 0;
  for (;;) {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return written_ > converted || finishing_; });
    const int ready = written_;
    const bool last = finishing_;
    // The count is taken under the lock but converted outside it, so the decoder can keep writing
    // later rows meanwhile; rows below `ready` are already written and left alone. On finishing,
    // the last rows (possibly none) are converted before returning.
    guard.unlock();
    conversion_->convert(pixels_ + size_t(converted) * width_ * 4, size_t(ready - converted) * width_);
    converted = ready;
    if (last) return;
  }
}

QuickFormat quick_format(const std::string& path) {
  const bool jpeg_name = named_as(path, {".jpg", ".jpeg"});
  if (!jpeg_name && !named_as(path, {".png"})) return QuickFormat::None;
  const RegularFile file = open_regular_file(path);
  uint8_t start[8] = {};
  const ssize_t got = file.fd ? read(file.fd.get(), start, sizeof start) : -1;
  static const uint8_t kJpegStart[3] = {0xff, 0xd8, 0xff};
  static const uint8_t kPngStart[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // A JPEG name needs the 3-byte JPEG start, and a PNG name needs all 8 signature bytes; a short
  // or failed read gives None.
  if (jpeg_name) return got >= 3 && std::memcmp(start, kJpegStart, 3) == 0 ? QuickFormat::Jpeg : QuickFormat::None;
  return got == 8 && std::memcmp(start, kPngStart, 8) == 0 ? QuickFormat::Png : QuickFormat::None;
}

Surface scaled_to(cairo_surface_t* pixels, Size size) {
  Surface out = blank_surface(CAIRO_FORMAT_RGB24, size.width, size.height);
  cairo_t* cr = cairo_create(out.get());
  cairo_scale(cr, double(size.width) / cairo_image_surface_get_width(pixels),
              double(size.height) / cairo_image_surface_get_height(pixels));
  cairo_set_source_surface(cr, pixels, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  // PAD repeats the edge pixels, so bilinear sampling does not fade the borders toward
  // transparent.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out.get());
  return out;
}

DecodedPicture decode_first_picture(const std::string& path, const PageLayout& layout, Size window) {
  DecodedPicture result;
  switch (quick_format(path)) {
    case QuickFormat::Jpeg:
      if (decode_jpeg(path, layout, window, result)) return result;
      break;
    case QuickFormat::Png:
      if (decode_png(path, layout, window, result)) return result;
      break;
    case QuickFormat::None: break;
  }
  // A failed decode may have set fields in `result`, so a fresh DecodedPicture is returned,
  // holding only null pixels.
  return {};
}

}  // namespace launcher
