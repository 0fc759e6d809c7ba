// Small pictures made at test time with libvips, and ways to look at what a rotation wrote.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <vips/vips8>

#include "files/image_codec.h"
#include "test_names.h"

namespace image_fixtures {

using vips::VImage;

struct Rgb {
  int r, g, b;
};

// Corner colours in clockwise order: top-left, top-right, bottom-right, bottom-left.
constexpr std::array<Rgb, 4> kCorners{{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}}};
constexpr Rgb kBackground{128, 128, 128};

// A grey picture with a 10 x 10 block of a distinct colour in each corner.
inline VImage corners_image(int width = 40, int height = 30) {
  app_lib::ensure_codec_ready();
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 3));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool left = x < 10, right = x >= width - 10, top = y < 10, bottom = y >= height - 10;
      Rgb c = kBackground;
      if (top && left) c = kCorners[0];
      if (top && right) c = kCorners[1];
      if (bottom && right) c = kCorners[2];
      if (bottom && left) c = kCorners[3];
      uint8_t* p = &pixels[(static_cast<size_t>(y) * width + x) * 3];
      p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.b);
    }
  return VImage(vips_image_new_from_memory_copy(pixels.data(), pixels.size(), width, height, 3, VIPS_FORMAT_UCHAR));
}

// One colour, as a picture of its own (a frame of an animation, a page of a document).
inline VImage plain_image(int width, int height, Rgb c) {
  app_lib::ensure_codec_ready();
  return VImage::black(width, height, VImage::option()->set("bands", 3))
      .new_from_image({double(c.r), double(c.g), double(c.b)})
      .cast(VIPS_FORMAT_UCHAR)
      .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Saves `image` in the format that `extension` names.
inline void save_as(const VImage& image, const std::string& path, const std::string& extension) {
  if (extension == "jpg" || extension == "jpeg" || extension == "JPG")
    image.jpegsave(path.c_str(), VImage::option()->set("Q", 95));
  else if (extension == "png")
    image.pngsave(path.c_str());
  else if (extension == "gif")
    image.gifsave(path.c_str());
  else if (extension == "webp")
    image.webpsave(path.c_str(), VImage::option()->set("lossless", true));
  else if (extension == "tif" || extension == "tiff")
    image.tiffsave(path.c_str());
  else if (extension == "ppm")
    image.ppmsave(path.c_str());
  else  // bmp, ico, tga
    image.magicksave(path.c_str(), VImage::option()->set("format", extension.c_str()));
}

inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The names in a folder, sorted, so a test can tell that nothing was left behind or created.
inline std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The CRC-32 that PNG chunks end with.
inline uint32_t crc32_of(const std::string& bytes) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::vector<uint8_t> as_bytes(const std::string& text) { return {text.begin(), text.end()}; }

inline std::string encoded(const VImage& image, const char* suffix) {
  void* data = nullptr;
  size_t length = 0;
  image.write_to_buffer(suffix, &data, &length);
  std::string bytes(static_cast<const char*>(data), length);
  g_free(data);
  return bytes;
}

// The file as libvips sees it, every frame or page included where the format has them.
inline VImage load_written(const std::string& path) {
  app_lib::ensure_codec_ready();
  VImage first = VImage::new_from_file(path.c_str());
  const std::string loader = first.get_string("vips-loader");
  if (loader == "gifload" || loader == "webpload" || loader == "tiffload")
    return VImage::new_from_file(path.c_str(), VImage::option()->set("n", -1));
  return first;
}

// The decoder libvips picks from the content, as "jpegload", "pngload", ... or "BMP", "ICO" for
// the formats it reads through ImageMagick.
inline std::string written_format(const VImage& image) {
  const std::string loader = image.get_string("vips-loader");
  return loader == "magickload" ? image.get_string("magick-format") : loader;
}

inline bool near(const std::vector<double>& pixel, Rgb c, int tolerance = 40) {
  return pixel.size() >= 3 && std::abs(pixel[0] - c.r) <= tolerance && std::abs(pixel[1] - c.g) <= tolerance &&
         std::abs(pixel[2] - c.b) <= tolerance;
}

// The colours at the four corners (3 pixels in), clockwise from the top-left.
inline std::array<std::vector<double>, 4> corner_pixels(const VImage& image) {
  const int r = image.width() - 4, b = image.height() - 4;
  return {image.getpoint(3, 3), image.getpoint(r, 3), image.getpoint(r, b), image.getpoint(3, b)};
}

// The corner colours after `quarters` clockwise quarter turns of corners_image().
inline std::array<Rgb, 4> turned_corners(int quarters) {
  std::array<Rgb, 4> out{};
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>((i + quarters) % 4)] = kCorners[static_cast<size_t>(i)];
  return out;
}

inline void put_big_endian(std::string& bytes, size_t at, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + size_t(i)] = char((value >> (8 * (size - 1 - i))) & 0xff);
}

inline void put_little_endian(std::string& bytes, size_t at, uint32_t value) {
  bytes[at] = char(value & 0xff);
  bytes[at + 1] = char((value >> 8) & 0xff);
}

// A small picture's file whose header claims `width` x `height`; its data stays that of the small one.
inline std::string claiming_size(const std::string& extension, uint32_t width, uint32_t height) {
  std::string bytes = encoded(corners_image(), ("." + extension).c_str());
  if (extension == "png") {  // IHDR follows the signature; its CRC covers its type and data
    put_big_endian(bytes, 16, width, 4);
    put_big_endian(bytes, 20, height, 4);
    put_big_endian(bytes, 29, crc32_of(bytes.substr(12, 17)), 4);
  } else if (extension == "jpg") {  // the frame header: marker, length, precision, height, width
    const size_t frame = bytes.find("\xFF\xC0");
    put_big_endian(bytes, frame + 5, height, 2);
    put_big_endian(bytes, frame + 7, width, 2);
  } else {  // gif: the screen size, then the first image descriptor after the colour table and extensions
    put_little_endian(bytes, 6, width);
    put_little_endian(bytes, 8, height);
    size_t at = 13 + ((bytes[10] & 0x80) ? 3u << ((bytes[10] & 7) + 1) : 0u);
    while (bytes[at] == 0x21) {
      at += 2;
      while (bytes[at] != 0) at += size_t((unsigned char)bytes[at]) + 1;
      ++at;
    }
    put_little_endian(bytes, at + 5, width);
    put_little_endian(bytes, at + 7, height);
  }
  return bytes;
}

// Entropy-coded bits, most significant first, a zero byte stuffed after each 0xFF, the last byte
// padded with ones.
class CodedBits {
 public:
  void put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      byte_ = uint8_t(byte_ << 1 | ((bits >> i) & 1));
      if (++filled_ == 8) flush();
    }
  }
  std::string done() {
    if (filled_ > 0) put((1u << (8 - filled_)) - 1, 8 - filled_);
    return std::move(bytes_);
  }

 private:
  void flush() {
    bytes_ += char(byte_);
    if (byte_ == 0xFF) bytes_ += '\0';
    byte_ = 0, filled_ = 0;
  }
  std::string bytes_;
  uint8_t byte_ = 0;
  int filled_ = 0;
};

// A flat grey progressive JPEG of `width` x `height` pixels in `components` full-size planes: a DC
// scan of one bit a block, then `scans - 1` AC scans of one plane each that end every band in runs
// of up to 32767 blocks, a few bytes a scan, which the decoder reads without a warning. Without
// `data` the scans hold no coded data at all, which the decoder reads, with warnings, as a flat
// picture all the same: a few bytes that claim a large picture, or thousands of scans over it.
inline std::string progressive_jpeg(int width, int height, int components, int scans, bool data = true) {
  std::string out = "\xFF\xD8";
  const auto segment = [&out](char marker, const std::string& payload) {
    out += '\xFF';
    out += marker;
    out += char((payload.size() + 2) >> 8);
    out += char((payload.size() + 2) & 0xff);
    out += payload;
  };
  segment('\xDB', std::string(1, '\0') + std::string(64, '\1'));
  std::string frame{char(8),          char(height >> 8),  char(height & 0xff),
                    char(width >> 8), char(width & 0xff), char(components)};
  for (int c = 1; c <= components; ++c) frame += {char(c), char(0x11), char(0)};
  segment('\xC2', frame);
  // DC: one code of one bit, a difference of 0. AC: codes of four bits for the runs of 2^r to
  // 2^(r+1) - 1 ended bands, r from 0 to 14 (the code r, then r bits).
  segment('\xC4', std::string{0x00, 1} + std::string(15, '\0') + std::string(1, '\0'));
  std::string runs{0x10, 0, 0, 0, 15};
  runs += std::string(12, '\0');
  for (int r = 0; r <= 14; ++r) runs += char(r << 4);
  segment('\xC4', runs);
  const size_t blocks = size_t((width + 7) / 8) * size_t((height + 7) / 8);
  std::string dc{char(components)};
  for (int c = 1; c <= components; ++c) dc += {char(c), char(0)};
  segment('\xDA', dc + std::string{0, 0, 0});
  if (data) out += std::string((blocks * size_t(components) + 7) / 8, '\0');
  for (int scan = 1; scan < scans; ++scan) {
    segment('\xDA', std::string{1, char((scan - 1) % components + 1), 0, 1, 63, 0});
    if (!data) continue;
    CodedBits bits;
    for (size_t left = blocks; left > 0;) {
      int r = 0;
      while (r < 14 && (size_t(2) << r) <= left) ++r;
      const size_t run = std::min(left, (size_t(2) << r) - 1);
      bits.put(uint32_t(r), 4);
      bits.put(uint32_t(run - (size_t(1) << r)), r);
      left -= run;
    }
    out += bits.done();
  }
  return out + "\xFF\xD9";
}

// A GIF animation of `frames` frames on a `width` x `height` picture, each frame one pixel: a few
// bytes a frame, which the web view would compose over the whole picture every time.
inline std::string gif_of_tiny_frames(int width, int height, int frames) {
  std::string out = "GIF89a";
  out += {char(width & 0xff), char(width >> 8), char(height & 0xff), char(height >> 8)};
  out += {'\xF0', 0, 0};                     // a colour table of two colours follows
  out += {0, 0, 0, '\xFF', '\xFF', '\xFF'};  // black, white
  for (int i = 0; i < frames; ++i) {
    out += {'\x21', '\xF9', 4, 0, 10, 0, 0, 0};  // shown for a tenth of a second
    out += {'\x2C', 0, 0, 0, 0, 1, 0, 1, 0, 0};  // one pixel at the top left
    out += {2, 2, '\x44', 1, 0};                 // its code: clear, 0, end
  }
  return out + "\x3B";
}

}  // namespace image_fixtures
