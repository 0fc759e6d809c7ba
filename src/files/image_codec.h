// The image codec adapter on libvips: decoding by file extension or by content, quarter turns and
// encoding. Safe to call from any thread; calls that share libvips' error buffer must not overlap
// (the rotations run one at a time on their own worker).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vips/vips8>

#include "files/descriptor.h"

namespace app_lib {

// A codec failure with a readable one-line text (the system's or libvips' description).
struct CodecError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Starts libvips once per process; every function below calls it itself.
void ensure_codec_ready();

enum class ImageFormat { Jpeg, Png, Gif, Webp, Tiff, Bmp, Ico, Tga, Dds, Hdr, Exr, Pnm, Pam, Farbfeld, Qoi, Avif };

// The decoder a lower-cased file extension selects; none for an extension no decoder is known for.
std::optional<ImageFormat> format_for_extension(const std::string& extension);

// The ImageMagick coder that decodes `format` ("BMP", "ICO", ...); null for formats libvips reads itself.
const char* magick_coder(ImageFormat format);

// The format that encoded bytes begin with; none when they match no known signature.
std::optional<ImageFormat> format_from_content(std::span<const uint8_t> bytes);

// A decoded picture. libvips decodes lazily, so the descriptor it reads from stays open with it.
struct DecodedImage {
  UniqueFd source;
  vips::VImage image;
  // Encoded bytes per decoded sample: high for photographs, low for drawings and screenshots.
  double stored_density = 1.0;
};

// Opens the file at `path` to read a picture from it: a regular file, not empty, opened without
// waiting (a FIFO under a picture's name does not hold the caller). Throws CodecError.
UniqueFd open_picture_file(const std::string& path);

// Decodes the file at `path` as `format`, every frame or page of it; a file whose frames cannot all
// be held (differing sizes, an animated PNG) is refused rather than cut to its first frame, and so
// are a frame over the pixel limit and a progressive JPEG over the decode budget.
DecodedImage decode_file(const std::string& path, ImageFormat format);

// Decodes encoded bytes whose format is detected from their leading bytes; the first frame only.
DecodedImage decode_bytes(std::span<const uint8_t> bytes);

// The picture as it is meant to be seen (its orientation tag applied to the pixels), turned by
// `degrees`: 90 clockwise, 180 half a turn, 270 or -90 counter-clockwise, any other value not at all.
// Each frame or page turns on its own; the result's orientation tag is 1.
vips::VImage turn(const vips::VImage& image, int32_t degrees);

enum class OutputFormat { Jpeg, Png, Gif, Webp, Tiff, Bmp, Ico };

// Encodes into the open file `fd`, with the metadata the format can hold (EXIF, ICC profile). JPEG
// is written at quality 100 from 8-bit RGB (alpha dropped, grey spread to three channels); WebP is
// lossless; the other formats keep the picture's own pixel layout where they can hold it. The bytes
// go to the file as they are made, and its write-back to disk starts on the way, so a flush that
// follows has little left to wait for. A failed write throws with the system's text.
// `stored_density` (of the picture's source) picks the PNG settings: photographs are written fast
// with a filter that suits them, drawings with stronger compression that costs them little time.
void encode_to_file(const vips::VImage& image, OutputFormat format, double stored_density, int fd);

}  // namespace app_lib
