#include "launcher/jpeg_picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include <glib.h>
#include <jpeglib.h>

#include "files/colour_profile.h"
#include "files/jpeg_budget.h"
#include "files/pixel_limit.h"

namespace launcher {

namespace {
constexpr int kOrientationTag = 0x0112;
constexpr unsigned kExifMarker = JPEG_APP0 + 1;
constexpr unsigned kProfileMarker = JPEG_APP0 + 2;

struct TiffReader {
  const uint8_t* data;
  size_t size;
  bool little_endian;

  bool has(size_t at, size_t count) const { return at <= size && count <= size - at; }
  unsigned u16(size_t at) const { return little_endian ? data[at] | data[at + 1] << 8 : data[at] << 8 | data[at + 1]; }
  uint32_t u32(size_t at) const {
    return little_endian ? uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16 : uint32_t(u16(at)) << 16 | u16(at + 2);
  }
};

// libjpeg reports fatal errors through error_exit, which must not return.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

[[noreturn]] void on_jpeg_error(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

int orientation_of(jpeg_decompress_struct& info) {
  for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
    if (marker->marker == kExifMarker) return exif_orientation(marker->data, marker->data_length);
  }
  return 1;
}

bool swaps_sides(int orientation) { return orientation >= 5; }

// The conversion to sRGB of the picture's colours: none for colours shown as they stand (no
// profile, an sRGB one); false when the launcher does not convert them (an RGB profile it cannot
// use, a grey one): the page's picture does.
bool srgb_conversion(jpeg_decompress_struct& info, std::shared_ptr<const app_lib::SrgbConversion>& conversion) {
  JOCTET* profile = nullptr;
  unsigned size = 0;
  if (!jpeg_read_icc_profile(&info, &profile, &size)) return true;
  const std::span<const uint8_t> bytes(profile, size);
  const bool srgb = app_lib::is_srgb_profile(bytes);
  if (!srgb && info.jpeg_color_space != JCS_GRAYSCALE)
    conversion = app_lib::srgb_conversion(bytes, app_lib::PixelLayout::Bgrx);
  const bool shown = srgb || conversion;
  std::free(profile);
  return shown;
}

// The upright picture: `raw` drawn through the orientation's turn and mirror.
Surface upright(Surface raw, int orientation) {
  if (orientation <= 1 || orientation > 8) return raw;
  int w = cairo_image_surface_get_width(raw.get()), h = cairo_image_surface_get_height(raw.get());
  int out_w = swaps_sides(orientation) ? h : w, out_h = swaps_sides(orientation) ? w : h;
  Surface out = blank_surface(CAIRO_FORMAT_RGB24, out_w, out_h);
  cairo_t* cr = cairo_create(out.get());
  // Each orientation maps raw (x, y) to upright coordinates: xx, yx, xy, yy, x0, y0.
  static const double kMatrices[9][6] = {
      {},
      {1, 0, 0, 1, 0, 0},  // 1: as stored
      {-1, 0, 0, 1, 1, 0},
      {-1, 0, 0, -1, 1, 1},
      {1, 0, 0, -1, 0, 1},  // 2-4: mirror, half turn, flip
      {0, 1, 1, 0, 0, 0},
      {0, 1, -1, 0, 1, 0},
      {0, -1, -1, 0, 1, 1},
      {0, -1, 1, 0, 0, 1},  // 5-8
  };
  const double* m = kMatrices[orientation];
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, m[0], m[1], m[2], m[3], m[4] * out_w, m[5] * out_h);
  cairo_set_matrix(cr, &matrix);
  cairo_set_source_surface(cr, raw.get(), 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(out.get());
  return out;
}

// Decodes into `result`, its colours converted by `conversion` when it is set, row by row by
// `rows`; answers false on any libjpeg failure. Kept free of objects with destructors between setjmp
// and the decode, since a failure jumps back over them.
bool decode(const uint8_t* bytes, size_t size, const PageLayout& layout, Size window, DecodedPicture& result,
            std::shared_ptr<const app_lib::SrgbConversion>& conversion, RowConversion& rows) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = on_jpeg_error;
  cairo_surface_t* volatile surface = nullptr;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    rows.finish();
    if (surface) cairo_surface_destroy(surface);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, size);
  jpeg_save_markers(&info, kExifMarker, 0xffff);
  jpeg_save_markers(&info, kProfileMarker, 0xffff);
  jpeg_read_header(&info, TRUE);
  // The page converts CMYK; no quick picture for it.
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK || !srgb_conversion(info, conversion)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  Size stored{int(info.image_width), int(info.image_height)};
  if (app_lib::frame_size_refusal(uint64_t(stored.width), uint64_t(stored.height))) {
    jpeg_destroy_decompress(&info);
    return false;  // the viewer refuses it: nothing to show first
  }
  int orientation = orientation_of(info);
  result.natural = swaps_sides(orientation) ? Size{stored.height, stored.width} : stored;
  Size box = screen_picture_size(layout, window, result.natural);
  Size shown = swaps_sides(orientation) ? Size{box.height, box.width} : box;
  info.scale_num = 1;
  info.scale_denom = unsigned(decode_denominator(stored, shown));
  info.out_color_space = JCS_EXT_BGRX;  // cairo's RGB24 byte order on little-endian machines
  jpeg_start_decompress(&info);
  surface = blank_surface(CAIRO_FORMAT_RGB24, int(info.output_width), int(info.output_height)).release();
  unsigned char* pixels = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  if (conversion) rows.start(conversion, pixels, int(info.output_width));
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = pixels + size_t(info.output_scanline) * size_t(stride);
    jpeg_read_scanlines(&info, &row, 1);
    if (conversion && info.output_scanline % 16 == 0) rows.written(int(info.output_scanline));
  }
  if (conversion) rows.written(int(info.output_height));
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  if (conversion) {
    rows.finish();
    result.from_profile = true;
  }
  cairo_surface_mark_dirty(surface);
  result.pixels = upright(Surface(surface), orientation);
  return true;
}
}  // namespace

int exif_orientation(const uint8_t* payload, size_t size) {
  static const uint8_t kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (size < sizeof kExifHeader + 8 || std::memcmp(payload, kExifHeader, sizeof kExifHeader) != 0) return 1;
  TiffReader tiff{payload + sizeof kExifHeader, size - sizeof kExifHeader, false};
  if (tiff.data[0] == 'I' && tiff.data[1] == 'I')
    tiff.little_endian = true;
  else if (tiff.data[0] != 'M' || tiff.data[1] != 'M')
    return 1;
  if (tiff.u16(2) != 42) return 1;
  size_t ifd = tiff.u32(4);
  if (!tiff.has(ifd, 2)) return 1;
  unsigned entries = tiff.u16(ifd);
  for (unsigned i = 0; i < entries; ++i) {
    size_t entry = ifd + 2 + size_t(i) * 12;
    if (!tiff.has(entry, 12)) return 1;
    if (tiff.u16(entry) != kOrientationTag) continue;
    unsigned value = tiff.u16(entry + 8);
    return value >= 1 && value <= 8 ? int(value) : 1;
  }
  return 1;
}

bool decode_jpeg(const std::string& path, const PageLayout& layout, Size window, DecodedPicture& result) {
  size_t length = 0;
  const PopulatedMemory bytes = read_whole_file(path, length);
  std::shared_ptr<const app_lib::SrgbConversion> conversion;
  RowConversion rows;
  // Refused by the viewer (a progressive picture too costly to decode): nothing to show first.
  return bytes.data() && !app_lib::jpeg_decode_refusal(app_lib::jpeg_layout({bytes.data(), length})) &&
         decode(bytes.data(), length, layout, window, result, conversion, rows);
}

}  // namespace launcher
