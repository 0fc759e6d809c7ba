#include "files/image_codec.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "files/image_codec_detail.h"
#include "files/jpeg_budget.h"
#include "files/pixel_limit.h"

namespace app_lib {

namespace codec_detail {

std::string take_library_error(const char* fallback) {
  std::string text = vips_error_buffer();
  vips_error_clear();
  std::string line;
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line.empty() ? fallback : line;
}

std::string system_error(int err) { return std::strerror(err); }

int page_height(const vips::VImage& image) { return vips_image_get_page_height(image.get_image()); }

int page_count(const vips::VImage& image) { return image.height() / page_height(image); }

}  // namespace codec_detail

namespace {

using namespace codec_detail;

using vips::VImage;
using vips::VOption;

uint32_t big_endian_u32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// An animated PNG announces itself with an acTL chunk before its first image data; the PNG decoder
// would silently give only the default image.
bool is_animated_png(int fd) {
  constexpr int kMaxChunksBeforeData = 4096;
  off_t pos = 8;  // after the signature
  for (int i = 0; i < kMaxChunksBeforeData; ++i) {
    uint8_t head[8];
    if (::pread(fd, head, sizeof head, pos) != static_cast<ssize_t>(sizeof head)) return false;
    std::string_view type(reinterpret_cast<const char*>(head + 4), 4);
    if (type == "acTL") return true;
    if (type == "IDAT") return false;
    pos += 12 + static_cast<off_t>(big_endian_u32(head));
  }
  return false;
}

const char* format_name(ImageFormat format) {
  switch (format) {
    case ImageFormat::Farbfeld: return "farbfeld";
    case ImageFormat::Qoi: return "QOI";
    case ImageFormat::Avif: return "AVIF";
    default: return "this";
  }
}

bool has_several_frames(ImageFormat format) {
  switch (format) {
    case ImageFormat::Gif:
    case ImageFormat::Webp:
    case ImageFormat::Tiff:
    case ImageFormat::Ico:
    case ImageFormat::Tga:
    case ImageFormat::Dds: return true;
    default: return false;
  }
}

enum class Frames { All, First };

VImage load(int fd, ImageFormat format, Frames frames) {
  // Read as a stream: the pixels are decoded once, by decoded_whole.
  VOption* options = VImage::option()->set("fail_on", VIPS_FAIL_ON_TRUNCATED)->set("access", VIPS_ACCESS_SEQUENTIAL);
  if (frames == Frames::All && has_several_frames(format)) options->set("n", -1);
  // Decoders that need a file name read the open file through its /proc name: the path the user gave
  // is never parsed by them (ImageMagick reads "x[1].bmp" as a frame selection).
  const std::string proc_path = "/proc/self/fd/" + std::to_string(fd);
  switch (format) {
    case ImageFormat::Jpeg: return VImage::jpegload_source(vips::VSource::new_from_descriptor(fd), options);
    case ImageFormat::Png: return VImage::pngload_source(vips::VSource::new_from_descriptor(fd), options);
    case ImageFormat::Gif: return VImage::gifload_source(vips::VSource::new_from_descriptor(fd), options);
    case ImageFormat::Webp: return VImage::webpload_source(vips::VSource::new_from_descriptor(fd), options);
    case ImageFormat::Tiff: return VImage::tiffload_source(vips::VSource::new_from_descriptor(fd), options);
    case ImageFormat::Pnm: return VImage::ppmload_source(vips::VSource::new_from_descriptor(fd), options);
    case ImageFormat::Hdr: return VImage::radload_source(vips::VSource::new_from_descriptor(fd), options);
    case ImageFormat::Exr: return VImage::openexrload(proc_path.c_str(), options);
    case ImageFormat::Bmp:
    case ImageFormat::Ico:
    case ImageFormat::Tga:
    case ImageFormat::Dds:
    case ImageFormat::Pam: {
      // The coder prefix makes ImageMagick use this decoder instead of guessing from the content.
      const std::string name = std::string(magick_coder(format)) + ":" + proc_path;
      return VImage::magickload(name.c_str(), options);
    }
    case ImageFormat::Farbfeld:
    case ImageFormat::Qoi:
    case ImageFormat::Avif: break;
  }
  delete options;
  throw CodecError(std::string("no decoder for ") + format_name(format) + " images");
}

// Encoded bytes per decoded sample, from the size of the file the picture is read from.
double stored_density(int fd, const VImage& image) {
  struct stat st {};
  const double samples = double(image.width()) * image.height() * image.bands();
  return ::fstat(fd, &st) == 0 && samples > 0 ? double(st.st_size) / samples : 1.0;
}

// Every pixel of `image` decoded now, into memory, so that damaged data is reported as a load
// failure and not later while encoding. Pulled strip by strip on this thread: through libvips'
// worker threads the error of a strip that fails to decode can be lost, the strip coming out black
// (a few cut JPEGs and PNGs in a hundred), and the damaged picture would be turned and written back.
VImage decoded_whole(const VImage& image) {
  VipsImage* source = image.get_image();
  VImage whole(vips_image_new_memory());
  if (vips_image_pipelinev(whole.get_image(), VIPS_DEMAND_STYLE_THINSTRIP, source, nullptr) != 0) throw vips::VError();
  const std::unique_ptr<VipsRegion, decltype(&g_object_unref)> strip(vips_region_new(source), g_object_unref);
  constexpr int kStripRows = 64;
  for (int top = 0; top < source->Ysize; top += kStripRows) {
    VipsRect rows{0, top, source->Xsize, std::min(kStripRows, source->Ysize - top)};
    if (vips_region_prepare(strip.get(), &rows) != 0) throw vips::VError();
    for (int y = rows.top; y < rows.top + rows.height; ++y) {
      if (vips_image_write_line(whole.get_image(), y, VIPS_REGION_ADDR(strip.get(), 0, y)) != 0) throw vips::VError();
    }
  }
  return whole;
}

DecodedImage decode_descriptor(UniqueFd fd, ImageFormat format, Frames frames) {
  if (format == ImageFormat::Png && frames == Frames::All && is_animated_png(fd.get()))
    throw CodecError("animated PNG: its frames cannot be kept");
  if (format == ImageFormat::Jpeg) {
    if (auto refusal = jpeg_decode_refusal(jpeg_layout(fd.get()))) throw CodecError(*refusal);
  }
  vips_error_clear();
  try {
    VImage image = load(fd.get(), format, frames);
    // The loaders have read only the header so far: a frame too large is refused before decoding.
    if (auto refusal = frame_size_refusal(uint64_t(image.width()), uint64_t(page_height(image))))
      throw CodecError(*refusal);
    if (frames == Frames::All && image.get_typeof(VIPS_META_N_PAGES) != 0) {
      const int pages = image.get_int(VIPS_META_N_PAGES);
      if (pages > page_count(image))
        throw CodecError("the file holds " + std::to_string(pages) +
                         " images of different sizes, which cannot all be turned");
    }
    if (magick_coder(format) != nullptr) {
      // ImageMagick reports where a format stores its first row (bottom-up TGA) as an orientation it
      // has already applied; these formats carry no orientation tag of their own.
      image = image.copy();
      image.remove(VIPS_META_ORIENTATION);
    }
    image = decoded_whole(image);
    const double density = stored_density(fd.get(), image);
    return DecodedImage{std::move(fd), std::move(image), density};
  } catch (const vips::VError&) {
    throw CodecError(take_library_error("cannot decode the image"));
  }
}

VImage turn_page(const VImage& page, VipsAngle angle) {
  VImage upright = page.autorot();
  return angle == VIPS_ANGLE_D0 ? upright : upright.rot(angle);
}

VipsAngle angle_for(int32_t degrees) {
  switch (degrees) {
    case 90: return VIPS_ANGLE_D90;
    case 180: return VIPS_ANGLE_D180;
    case 270:
    case -90: return VIPS_ANGLE_D270;
    default: return VIPS_ANGLE_D0;
  }
}

VImage turn_pages(const VImage& image, VipsAngle angle) {
  const int pages = page_count(image);
  VImage turned;
  if (pages <= 1) {
    turned = turn_page(image, angle);
  } else {
    // Turning the strip of frames whole would mix them up (half a turn reverses their order).
    const int height = page_height(image);
    std::vector<VImage> frames;
    frames.reserve(static_cast<size_t>(pages));
    for (int i = 0; i < pages; ++i)
      frames.push_back(turn_page(image.crop(0, i * height, image.width(), height), angle));
    turned = VImage::arrayjoin(frames, VImage::option()->set("across", 1));
  }
  turned = turned.copy();
  turned.set(VIPS_META_ORIENTATION, 1);
  turned.set(VIPS_META_PAGE_HEIGHT, turned.height() / pages);
  return turned;
}

}  // namespace

const char* magick_coder(ImageFormat format) {
  switch (format) {
    case ImageFormat::Bmp: return "BMP";
    case ImageFormat::Ico: return "ICO";
    case ImageFormat::Tga: return "TGA";
    case ImageFormat::Dds: return "DDS";
    case ImageFormat::Pam: return "PAM";
    default: return nullptr;
  }
}

void ensure_codec_ready() {
  static std::once_flag once;
  std::call_once(once, [] {
    // A failed start leaves every later call failing with libvips' own text.
    if (VIPS_INIT("varlo-viewer") == 0) {
      // Files are rewritten under the same name between calls: never answer a load from the cache.
      vips_cache_set_max(0);
      // The image workers make a picture each on every core: one picture's work spread over all
      // the cores again would only have them wait for each other, and the page's threads with
      // them. Two threads a picture: its decode, and the shrinking beside it.
      vips_concurrency_set(2);
    }
  });
}

std::optional<ImageFormat> format_for_extension(const std::string& extension) {
  struct Row {
    std::string_view extension;
    ImageFormat format;
  };
  static constexpr std::array<Row, 21> kDecoders{{
      {"jpg", ImageFormat::Jpeg},  {"jpeg", ImageFormat::Jpeg}, {"jfif", ImageFormat::Jpeg},
      {"png", ImageFormat::Png},   {"apng", ImageFormat::Png},  {"gif", ImageFormat::Gif},
      {"webp", ImageFormat::Webp}, {"tif", ImageFormat::Tiff},  {"tiff", ImageFormat::Tiff},
      {"bmp", ImageFormat::Bmp},   {"ico", ImageFormat::Ico},   {"tga", ImageFormat::Tga},
      {"dds", ImageFormat::Dds},   {"hdr", ImageFormat::Hdr},   {"exr", ImageFormat::Exr},
      {"pbm", ImageFormat::Pnm},   {"pam", ImageFormat::Pam},   {"ppm", ImageFormat::Pnm},
      {"pgm", ImageFormat::Pnm},   {"pnm", ImageFormat::Pnm},   {"ff", ImageFormat::Farbfeld},
  }};
  for (const Row& row : kDecoders)
    if (row.extension == extension) return row.format;
  if (extension == "qoi") return ImageFormat::Qoi;
  if (extension == "avif") return ImageFormat::Avif;
  return std::nullopt;
}

std::optional<ImageFormat> format_from_content(std::span<const uint8_t> bytes) {
  auto starts = [&](std::string_view sig, size_t at = 0) {
    return bytes.size() >= at + sig.size() && std::memcmp(bytes.data() + at, sig.data(), sig.size()) == 0;
  };
  using namespace std::string_view_literals;
  if (starts("\xFF\xD8\xFF"sv)) return ImageFormat::Jpeg;
  if (starts("\x89PNG\r\n\x1A\n"sv)) return ImageFormat::Png;
  if (starts("GIF87a"sv) || starts("GIF89a"sv)) return ImageFormat::Gif;
  if (starts("RIFF"sv) && starts("WEBP"sv, 8)) return ImageFormat::Webp;
  if (starts("II*\0"sv) || starts("MM\0*"sv) || starts("II+\0"sv) || starts("MM\0+"sv)) return ImageFormat::Tiff;
  if (starts("BM"sv)) return ImageFormat::Bmp;
  if (starts("\0\0\1\0"sv)) return ImageFormat::Ico;
  if (starts("DDS "sv)) return ImageFormat::Dds;
  if (starts("#?RADIANCE"sv) || starts("#?RGBE"sv)) return ImageFormat::Hdr;
  if (starts("\x76\x2F\x31\x01"sv)) return ImageFormat::Exr;
  if (starts("P7"sv)) return ImageFormat::Pam;
  if (bytes.size() >= 2 && bytes[0] == 'P' &&
      std::string_view("123456fF").find(char(bytes[1])) != std::string_view::npos)
    return ImageFormat::Pnm;
  if (starts("farbfeld"sv)) return ImageFormat::Farbfeld;
  if (starts("qoif"sv)) return ImageFormat::Qoi;
  if (starts("ftypavif"sv, 4) || starts("ftypavis"sv, 4)) return ImageFormat::Avif;
  return std::nullopt;
}

UniqueFd open_picture_file(const std::string& path) {
  // Non-blocking, so a FIFO planted under an image's name cannot hang the worker.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) throw CodecError(system_error(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw CodecError(system_error(errno));
  if (S_ISDIR(st.st_mode)) throw CodecError(system_error(EISDIR));
  if (!S_ISREG(st.st_mode)) throw CodecError("not a regular file");
  // Some loaders end the process on an empty input instead of failing: none of them sees one.
  if (st.st_size == 0) throw CodecError("the file is empty");
  return fd;
}

DecodedImage decode_file(const std::string& path, ImageFormat format) {
  ensure_codec_ready();
  return decode_descriptor(open_picture_file(path), format, Frames::All);
}

DecodedImage decode_bytes(std::span<const uint8_t> bytes) {
  ensure_codec_ready();
  if (bytes.empty()) throw CodecError("no image data");
  const std::optional<ImageFormat> format = format_from_content(bytes);
  if (!format) throw CodecError("unrecognised image format");
  // One in-memory file serves every decoder alike, those that read by name included.
  UniqueFd fd(::memfd_create("varlo-image", MFD_CLOEXEC));
  if (!fd) throw CodecError(system_error(errno));
  if (const int err = write_all(fd.get(), bytes.data(), bytes.size())) throw CodecError(system_error(err));
  if (::lseek(fd.get(), 0, SEEK_SET) != 0) throw CodecError(system_error(errno));
  return decode_descriptor(std::move(fd), *format, Frames::First);
}

VImage turn(const VImage& image, int32_t degrees) {
  ensure_codec_ready();
  vips_error_clear();
  try {
    return turn_pages(image, angle_for(degrees));
  } catch (const vips::VError&) {
    throw CodecError(take_library_error("cannot turn the image"));
  }
}

}  // namespace app_lib
