#include "files/shrink.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "files/colour.h"
#include "files/image_codec.h"
#include "files/image_codec_detail.h"
#include "files/jpeg_budget.h"
#include "files/pixel_limit.h"

namespace app_lib {

namespace {

using namespace codec_detail;
using vips::VImage;
using vips::VOption;

constexpr int kThumbnailEdge = 300;
constexpr int kThumbnailQuality = 80;
constexpr int kScreenQuality = 92;
// Enough for the format's signature and for an SVG's prologue with its DOCTYPE.
constexpr size_t kHeadSize = size_t{64} * 1024;

// An image file opened for decoding: decoders read it through its /proc name, so the path itself
// is never parsed by them and the file cannot be swapped for another between two reads.
struct OpenImage {
  UniqueFd fd;
  std::string name;
  const char* coder = nullptr;  // ImageMagick's coder for formats libvips does not read itself
  bool animates = false;        // of a format whose frames the web view animates
  // A GIF's picture size from its header: the web view composes every frame over it, where the
  // decoder here gives the frames' own size when that size looks broken to it.
  PictureSize screen;
  std::vector<uint8_t> missed_profile;  // the colour profile the decoder leaves out
};

PictureSize gif_screen(std::span<const uint8_t> head) {
  if (head.size() < 10) return {};
  return {head[6] | head[7] << 8, head[8] | head[9] << 8};
}

OpenImage open_image(const std::string& path) {
  // Non-blocking, so a FIFO planted under an image's name cannot hang the worker.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd) throw CodecError(system_error(errno));
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw CodecError(system_error(errno));
  if (!S_ISREG(st.st_mode)) throw CodecError("not a regular file");
  // Some of libvips' readers abort the process on an empty file.
  if (st.st_size == 0) throw CodecError("the file is empty");
  std::vector<uint8_t> head(std::min<size_t>(kHeadSize, size_t(st.st_size)));
  const ssize_t got = ::pread(fd.get(), head.data(), head.size(), 0);
  if (got <= 0) throw CodecError(got < 0 ? system_error(errno) : "the file is empty");
  head.resize(size_t(got));
  if (declares_entities(std::string_view(reinterpret_cast<const char*>(head.data()), head.size())))
    throw CodecError("the SVG declares entities, which are not expanded");
  const std::optional<ImageFormat> format = format_from_content(head);
  if (format == ImageFormat::Jpeg) {
    if (auto refusal = jpeg_decode_refusal(jpeg_layout(fd.get()))) throw CodecError(*refusal);
  }
  OpenImage image{std::move(fd),
                  {},
                  format ? magick_coder(*format) : nullptr,
                  format == ImageFormat::Gif || format == ImageFormat::Webp,
                  format == ImageFormat::Gif ? gif_screen(head) : PictureSize{}};
  image.name = "/proc/self/fd/" + std::to_string(image.fd.get());
  if (format) image.missed_profile = profile_libvips_misses(image.fd.get(), *format, head);
  return image;
}

// The file's header: its size and frames, without decoding any pixel.
VImage header_of(const OpenImage& image) {
  if (image.coder) return VImage::magickload((std::string(image.coder) + ":" + image.name).c_str());
  return VImage::new_from_file(image.name.c_str(), VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
}

int frames_of(const VImage& header) {
  return header.get_typeof(VIPS_META_N_PAGES) != 0 ? std::max(1, header.get_int(VIPS_META_N_PAGES)) : 1;
}

// Whether the orientation tag turns the picture a quarter (orientations 5 to 8).
bool turned_a_quarter(const VImage& header) {
  const int orientation = header.get_typeof(VIPS_META_ORIENTATION) != 0 ? header.get_int(VIPS_META_ORIENTATION) : 1;
  return orientation >= 5 && orientation <= 8;
}

// The size of the picture as it is seen.
PictureSize seen_size(const VImage& header) {
  const PictureSize stored{header.width(), page_height(header)};
  return turned_a_quarter(header) ? PictureSize{stored.height, stored.width} : stored;
}

struct Measured {
  VImage header;
  PictureSize natural;
  int frames;
  bool still;  // an animation over the web view's budget
};

Measured measure(const OpenImage& image) {
  VImage header = header_of(image);
  const uint64_t width = uint64_t(header.width()), height = uint64_t(page_height(header));
  if (auto refusal = frame_size_refusal(width, height)) throw CodecError(*refusal);
  const int frames = frames_of(header);
  const uint64_t drawn_width = std::max(width, uint64_t(image.screen.width)),
                 drawn_height = std::max(height, uint64_t(image.screen.height));
  return Measured{
      header, seen_size(header), frames,
      image.animates && frames > 1 && !animation_within_budget(drawn_width, drawn_height, uint64_t(frames))};
}

PictureSize at_least_one(PictureSize box) { return {std::max(1, box.width), std::max(1, box.height)}; }

// `natural` fitted in `box`, never enlarged, sides rounded as libvips rounds them.
PictureSize fitted_down(PictureSize natural, PictureSize box) {
  const double scale = std::min({1.0, double(box.width) / natural.width, double(box.height) / natural.height});
  return {std::max(1, int(std::lround(natural.width * scale))), std::max(1, int(std::lround(natural.height * scale)))};
}

// A CMYK picture shrunk as it is stored: libvips' thumbnail would bring it to sRGB through its own
// XYZ arithmetic, 15 to 40 levels off what its profile gives. A JPEG is decoded at the largest DCT
// scale that keeps it at least as large as `target`; it is turned upright once shrunk.
VImage shrunk_cmyk(const OpenImage& image, const VImage& header, PictureSize target, VipsSize size) {
  const PictureSize seen = seen_size(header);
  const PictureSize out = size == VIPS_SIZE_FORCE ? target : fitted_down(seen, target);
  const PictureSize stored = turned_a_quarter(header) ? PictureSize{out.height, out.width} : out;
  const double factor = std::min(double(seen.width) / out.width, double(seen.height) / out.height);
  VImage loaded = header;
  if (!image.coder) {
    VOption* options = VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL);
    if (header.get_string("vips-loader") == std::string("jpegload")) {
      int shrink = 8;
      while (shrink > 1 && shrink > factor) shrink /= 2;
      options->set("shrink", shrink);
    }
    loaded = VImage::new_from_file(image.name.c_str(), options);
  }
  return loaded
      .resize(double(stored.width) / loaded.width(),
              VImage::option()->set("vscale", double(stored.height) / loaded.height()))
      .autorot();
}

// Shrinks to `width` x `height`: `size` tells whether that is a box to fit in or the exact size.
// The colours are left as the file stores them, with its profile.
VImage shrunk(const OpenImage& image, const VImage& header, PictureSize target, VipsSize size) {
  if (header.interpretation() == VIPS_INTERPRETATION_CMYK) return shrunk_cmyk(image, header, target, size);
  auto options = [&] { return VImage::option()->set("height", target.height)->set("size", size); };
  // ImageMagick's formats decode whole anyway; the others shrink while they decode.
  VImage picture = image.coder ? header.thumbnail_image(target.width, options())
                               : VImage::thumbnail(image.name.c_str(), target.width, options());
  return with_icc_profile(picture, image.missed_profile);
}

std::vector<uint8_t> owned_bytes(void* data, size_t size) {
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  g_free(data);
  return bytes;
}

std::vector<uint8_t> jpeg_bytes(const VImage& picture, int quality) {
  void* data = nullptr;
  size_t size = 0;
  picture.write_to_buffer(".jpg", &data, &size,
                          VImage::option()->set("Q", quality)->set("strip", true)->set("optimize_coding", false));
  return owned_bytes(data, size);
}

std::vector<uint8_t> png_bytes(const VImage& picture) {
  void* data = nullptr;
  size_t size = 0;
  // Shown once and thrown away: the fastest compression is the right one.
  picture.write_to_buffer(".png", &data, &size, VImage::option()->set("compression", 1)->set("strip", true));
  return owned_bytes(data, size);
}

// The encoded screen picture of `picture`: JPEG, or PNG when it has transparency.
ScreenPicture screen_picture(const VImage& picture, PictureSize natural, int frames, ColourConversion colours,
                             bool still = false) {
  ScreenPicture out;
  out.natural = natural;
  out.shown = {picture.width(), picture.height()};
  out.frames = frames;
  out.still = still;
  out.colours = colours;
  if (picture.has_alpha()) {
    out.bytes = png_bytes(picture);
    out.mime = "image/png";
  } else {
    out.bytes = jpeg_bytes(picture, kScreenQuality);
    out.mime = "image/jpeg";
  }
  return out;
}

// Ends the making of `picture` soon after `stop` is set, from any thread: libvips tells each of its
// steps, and stops at the next one once the picture is killed.
void stop_when(const VImage& picture, const std::atomic<bool>* stop) {
  if (!stop) return;
  if (stop->load()) throw CodecError("the picture is no longer wanted");
  VipsImage* image = picture.get_image();
  vips_image_set_progress(image, TRUE);
  g_signal_connect(image, "eval", G_CALLBACK(+[](VipsImage* evaluated, VipsProgress*, gpointer flag) {
                     if (static_cast<const std::atomic<bool>*>(flag)->load()) vips_image_set_kill(evaluated, TRUE);
                   }),
                   const_cast<std::atomic<bool>*>(stop));
}

// Runs one libvips job, its failures as CodecError with libvips' text.
template <typename Work>
auto guarded(const char* fallback, Work work) {
  ensure_codec_ready();
  try {
    return work();
  } catch (const vips::VError&) {
    throw CodecError(take_library_error(fallback));
  }
}

}  // namespace

struct FullPicture {
  VImage pixels;  // in memory
  PictureSize natural;
  ColourConversion colours;  // how they were brought to sRGB
};

bool declares_entities(std::string_view head) {
  const size_t doctype = head.find("<!DOCTYPE");
  if (doctype == std::string_view::npos) return false;
  // The internal subset, when there is one, lies between "[" and "]>"; a DOCTYPE without one ends
  // at its first ">".
  const size_t open = head.find_first_of("[>", doctype);
  if (open == std::string_view::npos) return true;
  if (head[open] == '>') return false;
  const size_t close = head.find(']', open);
  if (close == std::string_view::npos) return true;
  return head.substr(open, close - open).find("<!ENTITY") != std::string_view::npos;
}

PictureSize thumbnail_size_for(PictureSize natural) {
  const auto scaled = [](int side, int longest) {
    return int(std::floor(double(side) * kThumbnailEdge / longest + 0.5));
  };
  if (natural.width > natural.height && natural.width > kThumbnailEdge)
    return {kThumbnailEdge, scaled(natural.height, natural.width)};
  if (natural.height >= natural.width && natural.height > kThumbnailEdge)
    return {scaled(natural.width, natural.height), kThumbnailEdge};
  return natural;
}

ScreenPicture shrink_to_box(const std::string& path, PictureSize box, const std::atomic<bool>* stop) {
  return guarded("cannot decode the image", [&] {
    const OpenImage image = open_image(path);
    const Measured measured = measure(image);
    // Colours converted on the shrunk picture: exact enough at the sizes shown, and a fraction of
    // the work on the whole one.
    const VImage picture = shrunk(image, measured.header, at_least_one(box), VIPS_SIZE_DOWN);
    stop_when(picture, stop);  // the pictures made from it tell it of their progress
    const SrgbPicture shown = in_srgb(picture);
    return screen_picture(shown.picture, measured.natural, measured.frames, shown.conversion, measured.still);
  });
}

std::optional<ScreenPicture> shrink_decoded_to_box(const DecodedPixels& decoded, PictureSize box) {
  if (!decoded.bgrx || decoded.width <= 0 || decoded.height <= 0 || decoded.stride != decoded.width * 4)
    return std::nullopt;
  const PictureSize wanted = fitted_down(decoded.natural, at_least_one(box));
  // A side one pixel short is the rounding of a box snapped to whole pixels.
  if (decoded.width + 1 < wanted.width || decoded.height + 1 < wanted.height) return std::nullopt;
  return guarded("cannot shrink the picture", [&] {
    const VImage bgrx =
        VImage::new_from_memory(const_cast<uint8_t*>(decoded.bgrx), size_t(decoded.stride) * size_t(decoded.height),
                                decoded.width, decoded.height, 4, VIPS_FORMAT_UCHAR);
    const VImage rgb = bgrx[2].bandjoin(bgrx[1]).bandjoin(bgrx[0]).copy(
        VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    VImage picture =
        rgb.thumbnail_image(wanted.width, VImage::option()->set("height", wanted.height)->set("size", VIPS_SIZE_DOWN));
    return screen_picture(picture, decoded.natural, 1, decoded.colours);
  });
}

std::vector<uint8_t> thumbnail_jpeg(const std::string& path) {
  return guarded("cannot decode the image", [&] {
    const OpenImage image = open_image(path);
    const Measured measured = measure(image);
    const PictureSize size = thumbnail_size_for(measured.natural);
    if (size.width <= 0 || size.height <= 0) throw CodecError("the thumbnail would have no pixels");
    VImage picture = shrunk(image, measured.header, size, VIPS_SIZE_FORCE);
    // As the web platform's JPEG encoding does, transparent areas end up black.
    if (picture.has_alpha()) picture = picture.flatten(VImage::option()->set("background", std::vector<double>{0}));
    return jpeg_bytes(in_srgb(picture).picture, kThumbnailQuality);
  });
}

FullPictureHandle decode_full_picture(const std::string& path) {
  return guarded("cannot decode the image", [&] {
    const OpenImage image = open_image(path);
    const Measured measured = measure(image);
    // The screen pictures' road at the whole size: the same decoder, orientation and colours.
    const SrgbPicture upright = in_srgb(shrunk(image, measured.header, measured.natural, VIPS_SIZE_DOWN));
    return FullPictureHandle(std::make_shared<const FullPicture>(FullPicture{
        upright.picture.copy_memory(), {upright.picture.width(), upright.picture.height()}, upright.conversion}));
  });
}

PictureSize tile_level_size(PictureSize natural, int level) {
  const auto side = [level](int length) { return int((int64_t(length) + (int64_t(1) << level) - 1) >> level); };
  return {side(natural.width), side(natural.height)};
}

ScreenPicture picture_tile(const FullPicture& picture, TileAddress address) {
  if (address.level < 0 || address.level > kMostTileLevel)
    throw CodecError("no tile level " + std::to_string(address.level));
  const PictureSize level = tile_level_size(picture.natural, address.level);
  const int columns = (level.width + kTileSide - 1) / kTileSide, rows = (level.height + kTileSide - 1) / kTileSide;
  if (address.column < 0 || address.row < 0 || address.column >= columns || address.row >= rows)
    throw CodecError("the picture has no tile " + std::to_string(address.column) + ", " + std::to_string(address.row) +
                     " at level " + std::to_string(address.level));
  return guarded("cannot cut the tile", [&] {
    // The tile's part of the whole picture, each square of 2^level pixels averaged into one.
    const int64_t scale = int64_t(1) << address.level, side = kTileSide * scale;
    const int64_t left = address.column * side, top = address.row * side;
    const VImage part = picture.pixels.crop(int(left), int(top), int(std::min(side, picture.natural.width - left)),
                                            int(std::min(side, picture.natural.height - top)));
    const VImage tile =
        address.level == 0 ? part : part.shrink(double(scale), double(scale), VImage::option()->set("ceil", true));
    return screen_picture(tile, picture.natural, 1, picture.colours);
  });
}

}  // namespace app_lib
