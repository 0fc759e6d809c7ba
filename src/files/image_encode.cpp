#include <fcntl.h>
#include <glib-object.h>

#include <memory>

#include "files/image_codec.h"
#include "files/image_codec_detail.h"

namespace app_lib {

namespace {

using namespace codec_detail;
using vips::VImage;
using vips::VOption;

// Float and Radiance-coded pictures (HDR, EXR) hold linear light; 8-bit encoders need them as sRGB.
VImage eight_bit_ready(VImage image) {
  if (image.coding() == VIPS_CODING_RAD) image = image.rad2float();
  if (vips_band_format_isfloat(image.format()) || vips_band_format_iscomplex(image.format()))
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  return image;
}

VImage rgb8(VImage image) {
  image = eight_bit_ready(image);
  if (image.has_alpha()) image = image.extract_band(0, VImage::option()->set("n", image.bands() - 1));
  image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  return image;
}

// Where the encoder's bytes go: straight into the file, with the disk's write-back started for every
// 2 MiB while encoding goes on, so the final flush waits for little more than the last of them.
struct FileSink {
  int fd;
  off_t written = 0;
  off_t handed_to_disk = 0;
  int error = 0;
};

gint64 write_to_sink(VipsTargetCustom*, const void* data, gint64 length, void* user) {
  constexpr off_t kWriteBackStep = 2 << 20;
  auto* sink = static_cast<FileSink*>(user);
  if (const int err = write_all(sink->fd, data, static_cast<size_t>(length))) {
    sink->error = err;
    return -1;
  }
  sink->written += length;
  if (sink->written - sink->handed_to_disk >= kWriteBackStep) {
    (void)::sync_file_range(sink->fd, sink->handed_to_disk, sink->written - sink->handed_to_disk,
                            SYNC_FILE_RANGE_WRITE);
    sink->handed_to_disk = sink->written;
  }
  return length;
}

struct BlobUnref {
  void operator()(VipsBlob* blob) const { vips_area_unref(reinterpret_cast<VipsArea*>(blob)); }
};

void write_blob(VipsBlob* made, FileSink& sink) {
  const std::unique_ptr<VipsBlob, BlobUnref> blob(made);
  const auto* area = reinterpret_cast<const VipsArea*>(blob.get());
  if (write_to_sink(nullptr, area->data, static_cast<gint64>(area->length), &sink) < 0)
    throw CodecError(system_error(sink.error));
}

// Measured on 24-megapixel pictures: for photographs (over 0.05 encoded bytes per sample) zlib
// level 2 with the "sub" row filter encodes 1.6 to 3.5 times as fast as libvips' default (level 6, no
// filter), files 40% smaller when noisy and 8% larger when smooth; drawings and screenshots
// compress far better with the default, which is as fast for them.
VOption* png_options(double stored_density) {
  if (stored_density < 0.05) return nullptr;
  return VImage::option()->set("compression", 2)->set("filter", VIPS_FOREIGN_PNG_FILTER_SUB);
}

// Quality 100; the colour detail is halved both ways only when the source JPEG had it so (as camera
// pictures have): nothing it held is lost, and the file is a fifth smaller and faster to write.
VOption* jpeg_options(const VImage& image) {
  const bool source_halved = image.get_typeof("jpeg-chroma-subsample") != 0 &&
                             std::string(image.get_string("jpeg-chroma-subsample")) == "4:2:0";
  return VImage::option()->set("Q", 100)->set("subsample_mode",
                                              source_halved ? VIPS_FOREIGN_SUBSAMPLE_ON : VIPS_FOREIGN_SUBSAMPLE_OFF);
}

void save(const VImage& image, OutputFormat format, double stored_density, FileSink& sink) {
  // The TIFF writer must seek in its output and ImageMagick encodes to memory only: these formats
  // are made in memory first.
  switch (format) {
    case OutputFormat::Tiff:
      return write_blob(image.tiffsave_buffer(VImage::option()->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW)),
                        sink);
    case OutputFormat::Bmp:
      return write_blob(eight_bit_ready(image).magicksave_buffer(VImage::option()->set("format", "bmp")), sink);
    case OutputFormat::Ico:
      return write_blob(eight_bit_ready(image).magicksave_buffer(VImage::option()->set("format", "ico")), sink);
    default: break;
  }
  VipsTargetCustom* custom = vips_target_custom_new();
  g_signal_connect(custom, "write", G_CALLBACK(write_to_sink), &sink);
  const vips::VTarget target(VIPS_TARGET(custom));
  switch (format) {
    case OutputFormat::Jpeg: return rgb8(image).jpegsave_target(target, jpeg_options(image));
    case OutputFormat::Png: return eight_bit_ready(image).pngsave_target(target, png_options(stored_density));
    case OutputFormat::Gif: return eight_bit_ready(image).gifsave_target(target, VImage::option()->set("reuse", true));
    case OutputFormat::Webp:
      return eight_bit_ready(image).webpsave_target(target, VImage::option()->set("lossless", true));
    default: return;
  }
}

bool holds_one_image_only(OutputFormat format) {
  return format == OutputFormat::Jpeg || format == OutputFormat::Png || format == OutputFormat::Bmp;
}

}  // namespace

void encode_to_file(const VImage& image, OutputFormat format, double stored_density, int fd) {
  ensure_codec_ready();
  const int pages = page_count(image);
  if (pages > 1 && holds_one_image_only(format))
    throw CodecError("the format holds one image, the file has " + std::to_string(pages));
  vips_error_clear();
  FileSink sink{fd};
  try {
    save(image, format, stored_density, sink);
  } catch (const vips::VError&) {
    const std::string text = take_library_error("cannot encode the image");
    throw CodecError(sink.error != 0 ? system_error(sink.error) : text);
  }
}

}  // namespace app_lib
