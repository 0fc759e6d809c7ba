// The first picture's decode: the launch file, when it is a JPEG or a PNG the launcher decodes
// itself, made as small as the page will show it (in device pixels), turned upright, in sRGB
// (converted from its colour profile with lcms2, as the page's picture is).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <cairo.h>

#include "files/colour_profile.h"
#include "files/descriptor.h"
#include "launcher/placement.h"

namespace launcher {

// The page's background (#1a1a1a), under a transparent picture as under the page.
constexpr uint8_t kPageBackground = 0x1a;

enum class QuickFormat { None, Jpeg, Png };

// The format the launcher decodes the file at `path` in: by its name and by its first bytes.
QuickFormat quick_format(const std::string& path);

struct SurfaceFree {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;

struct DecodedPicture {
  Surface pixels;             // upright, at least the shown size in device pixels unless the picture is smaller
  Size natural;               // the whole picture's size, upright: what the page calls its natural size
  bool transparent = false;   // laid over the page's background, which the page's picture is not
  bool from_profile = false;  // its colours converted from the file's colour profile
};

// Memory whose pages are all mapped when it is made. The first touch of a page otherwise costs a
// page fault, and on the decode thread, beside the window's start, the faults of a picture's few
// megabytes cost as much as a quarter of its decode. Empty (null data) when it cannot be mapped.
class PopulatedMemory {
 public:
  PopulatedMemory() = default;
  explicit PopulatedMemory(size_t size);
  PopulatedMemory(PopulatedMemory&& other) noexcept;
  PopulatedMemory& operator=(PopulatedMemory&& other) noexcept;
  ~PopulatedMemory();
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// The file at `path` opened for reading, and its size, when it is a regular file; no descriptor when
// it is anything else, missing or unreadable. Opened without blocking: a FIFO under a picture's name,
// or put in a picture's place since its format was told, must not hold the start.
struct RegularFile {
  app_lib::UniqueFd fd;
  off_t size = 0;
};
RegularFile open_regular_file(const std::string& path);

// The whole of the regular file at `path` in populated memory, `length` its bytes (the file may be
// shorter than its size said); empty when it is no regular file or cannot be read.
PopulatedMemory read_whole_file(const std::string& path, size_t& length);

// A blank image surface over populated memory (an ordinary one when that cannot be mapped).
Surface blank_surface(cairo_format_t format, int width, int height);

// `pixels` scaled to `size`: bilinear, since the decode leaves at most a halving to do.
Surface scaled_to(cairo_surface_t* pixels, Size size);

// Converts the colours of a picture's rows on a thread of its own while the decoder writes the next
// ones, so that a picture with a colour profile comes as quickly as one in sRGB: only the rows
// written last are converted after the decode.
class RowConversion {
 public:
  RowConversion() = default;
  RowConversion(const RowConversion&) = delete;
  RowConversion& operator=(const RowConversion&) = delete;
  ~RowConversion() { finish(); }

  // Converts with `conversion`, as they are written, the rows of `width` pixels at `pixels` (4
  // bytes a pixel, rows next to each other).
  void start(std::shared_ptr<const app_lib::SrgbConversion> conversion, uint8_t* pixels, int width);
  // The rows 0 to `rows` - 1 are written.
  void written(int rows);
  // Returns once every row written is converted (at once when none was started).
  void finish();

 private:
  void convert();

  std::shared_ptr<const app_lib::SrgbConversion> conversion_;
  uint8_t* pixels_ = nullptr;
  size_t width_ = 0;
  std::mutex lock_;
  std::condition_variable changed_;
  int written_ = 0;
  bool finishing_ = false;
  std::thread thread_;
};

// Decodes the file at `path` for a window of size `window` laid out as `layout`; null pixels when
// it is no quick picture, cannot be read or decoded, or holds colours the launcher does not convert.
DecodedPicture decode_first_picture(const std::string& path, const PageLayout& layout, Size window);

}  // namespace launcher
