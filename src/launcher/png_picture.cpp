#include "launcher/png_picture.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include <png.h>

#include "files/colour_profile.h"
#include "files/pixel_limit.h"

namespace launcher {

namespace {
// The sums of the source pixels falling in one row of shown pixels.
struct RowSums {
  std::vector<uint32_t> sums;  // blue, green, red for each shown pixel
  std::vector<uint32_t> counts;
};

// Which shown pixel each source pixel of `source` pixels falls in, for `shown` pixels.
std::vector<int> bins(int source, int shown) {
  std::vector<int> out(static_cast<size_t>(source));
  for (int i = 0; i < source; ++i) out[size_t(i)] = int(int64_t(i) * shown / source);
  return out;
}

// A source row (RGB, or RGBA laid over the background) added to `row`'s sums.
template <int Channels>
void add_row(const uint8_t* source, const std::vector<int>& columns, RowSums& row) {
  for (size_t x = 0; x < columns.size(); ++x) {
    const uint8_t* p = source + x * Channels;
    uint32_t* sum = &row.sums[size_t(columns[x]) * 3];
    const uint32_t alpha = Channels == 4 ? p[3] : 0xff;
    if (alpha == 0xff) {
      sum[0] += p[2], sum[1] += p[1], sum[2] += p[0];
    } else {
      for (int c = 0; c < 3; ++c) sum[2 - c] += (p[c] * alpha + kPageBackground * (255 - alpha) + 127) / 255;
    }
    row.counts[size_t(columns[x])] += 1;
  }
}

void put_row(RowSums& row, uint8_t* out, int width) {
  for (int x = 0; x < width; ++x) {
    uint32_t count = row.counts[size_t(x)];
    for (int c = 0; c < 3; ++c) out[x * 4 + c] = uint8_t(count ? (row.sums[size_t(x) * 3 + c] + count / 2) / count : 0);
    out[x * 4 + 3] = 0xff;
  }
  std::fill(row.sums.begin(), row.sums.end(), 0);
  std::fill(row.counts.begin(), row.counts.end(), 0);
}

// The buffers of a decode, and the conversion of its colours to sRGB when it needs one.
struct Work {
  std::vector<uint8_t> source_row;
  RowSums row;
  std::vector<int> columns;
  std::shared_ptr<const app_lib::SrgbConversion> conversion;
  RowConversion rows;  // converts the shrunk rows as they are made
};

// The conversion of an RGB picture's colours from its profile; false when the launcher does not
// convert them (a grey picture's profile, one lcms cannot use): the page's picture does.
bool srgb_conversion(png_structp png, png_infop info, Work& work) {
  png_charp name = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profile_size = 0;
  if (!png_get_iCCP(png, info, &name, &compression, &profile, &profile_size)) return true;
  const std::span<const uint8_t> bytes(profile, profile_size);
  if (app_lib::is_srgb_profile(bytes)) return true;
  if (!(png_get_color_type(png, info) & PNG_COLOR_MASK_COLOR)) return false;
  work.conversion = app_lib::srgb_conversion(bytes, app_lib::PixelLayout::Bgrx);
  return bool(work.conversion);
}

// Decodes `file` into `result`; answers false on any libpng failure. Kept free of objects with
// destructors between setjmp and the decode, since a failure jumps back over them; the buffers
// live in the caller.
bool decode(std::FILE* file, const PageLayout& layout, Size window, Work& work, DecodedPicture& result) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  cairo_surface_t* volatile surface = nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    work.rows.finish();
    if (surface) cairo_surface_destroy(surface);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_bytep exif = nullptr;
  png_uint_32 exif_size = 0;
  const bool other_colours = !srgb_conversion(png, info, work);
  // An EXIF block may turn the picture; the page's picture follows it, this one would not.
  bool exif_block = png_get_eXIf_1(png, info, &exif_size, &exif) != 0;
  // None either for a picture the viewer refuses for its size.
  const Size natural{int(png_get_image_width(png, info)), int(png_get_image_height(png, info))};
  if (other_colours || exif_block || png_get_interlace_type(png, info) != PNG_INTERLACE_NONE ||
      app_lib::frame_size_refusal(uint64_t(natural.width), uint64_t(natural.height))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  result.transparent =
      (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
  png_set_expand(png);  // palette to RGB, low bit depths to 8, transparency key to alpha
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);  // 3, or 4 with transparency
  // The page's screen picture's size: never enlarged; the drawing scales a small picture up.
  const Size out = screen_picture_size(layout, window, natural);
  if (out.width <= 0 || out.height <= 0 || (channels != 3 && channels != 4)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  work.source_row.resize(png_get_rowbytes(png, info));
  work.columns = bins(natural.width, out.width);
  work.row.sums.assign(size_t(out.width) * 3, 0);
  work.row.counts.assign(size_t(out.width), 0);
  surface = blank_surface(CAIRO_FORMAT_RGB24, out.width, out.height).release();
  uint8_t* pixels = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  if (work.conversion) work.rows.start(work.conversion, pixels, out.width);
  int out_y = 0;
  for (int y = 0; y < natural.height; ++y) {
    png_read_row(png, work.source_row.data(), nullptr);
    if (channels == 4)
      add_row<4>(work.source_row.data(), work.columns, work.row);
    else
      add_row<3>(work.source_row.data(), work.columns, work.row);
    int next = int(int64_t(y + 1) * out.height / natural.height);
    if (next != out_y || y + 1 == natural.height) {
      put_row(work.row, pixels + size_t(out_y) * size_t(stride), out.width);
      if (work.conversion) work.rows.written(out_y + 1);
    }
    out_y = next;
  }
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  // Converted once shrunk, as the page's picture is.
  if (work.conversion) {
    work.rows.finish();
    result.from_profile = true;
  }
  cairo_surface_mark_dirty(surface);
  result.pixels = Surface(surface);
  result.natural = natural;
  return true;
}
}  // namespace

bool decode_png(const std::string& path, const PageLayout& layout, Size window, DecodedPicture& result) {
  RegularFile opened = open_regular_file(path);
  std::FILE* file = opened.fd ? fdopen(opened.fd.get(), "rb") : nullptr;
  if (!file) return false;
  opened.fd.release();  // the stream's now: closed with it
  Work work;
  bool decoded = decode(file, layout, window, work, result);
  std::fclose(file);
  return decoded;
}

}  // namespace launcher
