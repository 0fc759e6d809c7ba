#include "files/jpeg_header.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace app_lib {

namespace {

constexpr uint8_t kStartOfScan = 0xDA;
constexpr uint8_t kEndOfImage = 0xD9;
constexpr uint8_t kApp1 = 0xE1;

constexpr uint16_t kImageWidthTag = 0x0100;
constexpr uint16_t kImageLengthTag = 0x0101;
constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kExifDirectoryTag = 0x8769;
constexpr uint16_t kPixelXDimensionTag = 0xA002;
constexpr uint16_t kPixelYDimensionTag = 0xA003;

constexpr uint16_t kShort = 3;
constexpr uint16_t kLong = 4;
constexpr uint16_t kDirectory = 13;

constexpr size_t kEntrySize = 12;

// One value the turn rewrites: its tag, its type (short or long) and where it lies in the JPEG.
struct ExifValue {
  uint16_t tag;
  uint16_t type;
  size_t at;
};

struct ParsedHeader {
  JpegHeader header;
  bool big_endian = false;
  std::vector<ExifValue> values;
};

// The TIFF structure inside the EXIF block, read with its byte order; `base` is its offset in the JPEG.
class TiffReader {
 public:
  TiffReader(std::span<const uint8_t> bytes, size_t base, bool big_endian)
      : bytes_(bytes), base_(base), big_endian_(big_endian) {}

  bool holds(size_t at, size_t length) const { return at <= bytes_.size() && length <= bytes_.size() - at; }
  uint16_t u16(size_t at) const {
    return big_endian_ ? uint16_t(bytes_[at] << 8 | bytes_[at + 1]) : uint16_t(bytes_[at + 1] << 8 | bytes_[at]);
  }
  uint32_t u32(size_t at) const {
    return big_endian_ ? uint32_t(u16(at)) << 16 | u16(at + 2) : uint32_t(u16(at + 2)) << 16 | u16(at);
  }

  // The entries of the directory at `offset` that the turn rewrites, into `parsed`; the EXIF
  // directory is followed from the first one. False when the directory cannot be read soundly.
  bool read_directory(uint32_t offset, bool first, ParsedHeader& parsed) const {
    if (!holds(offset, 2)) return false;
    const size_t count = u16(offset);
    if (!holds(size_t(offset) + 2, count * kEntrySize)) return false;
    bool orientation_seen = false;
    bool exif_seen = false;
    for (size_t i = 0; i < count; ++i) {
      const size_t entry = size_t(offset) + 2 + i * kEntrySize;
      const uint16_t tag = u16(entry);
      const uint16_t type = u16(entry + 2);
      const bool single = u32(entry + 4) == 1;
      const size_t value = entry + 8;
      if (first && tag == kOrientationTag) {
        // The tag every viewer reads: one of another form, or two of them, cannot be told apart soundly.
        if (orientation_seen || type != kShort || !single) return false;
        orientation_seen = true;
        parsed.header.orientation = u16(value);
        if (parsed.header.orientation < 1 || parsed.header.orientation > 8) return false;
        parsed.values.push_back({tag, type, base_ + value});
      } else if (first && tag == kExifDirectoryTag) {
        if (exif_seen || (type != kLong && type != kDirectory) || !single) return false;
        exif_seen = true;
        if (!read_directory(u32(value), false, parsed)) return false;
      } else if ((first && (tag == kImageWidthTag || tag == kImageLengthTag)) ||
                 (!first && (tag == kPixelXDimensionTag || tag == kPixelYDimensionTag))) {
        if ((type == kShort || type == kLong) && single) parsed.values.push_back({tag, type, base_ + value});
      }
    }
    return true;
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t base_;
  bool big_endian_;
};

// The EXIF block's TIFF structure at `base` in the JPEG (`tiff` its bytes), into `parsed`.
bool read_exif(std::span<const uint8_t> tiff, size_t base, ParsedHeader& parsed) {
  if (tiff.size() < 8) return false;
  if (std::memcmp(tiff.data(), "II", 2) == 0)
    parsed.big_endian = false;
  else if (std::memcmp(tiff.data(), "MM", 2) == 0)
    parsed.big_endian = true;
  else
    return false;
  const TiffReader reader(tiff, base, parsed.big_endian);
  if (reader.u16(2) != 42) return false;
  return reader.read_directory(reader.u32(4), true, parsed);
}

bool is_progressive_frame(uint8_t marker) {
  return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

// Markers that stand alone, without a length: the restart markers and TEM.
bool stands_alone(uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

std::optional<ParsedHeader> parse(std::span<const uint8_t> jpeg) {
  static constexpr uint8_t kExifName[] = {'E', 'x', 'i', 'f', 0, 0};
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
  ParsedHeader parsed;
  bool exif_seen = false;
  size_t at = 2;
  for (;;) {
    if (at >= jpeg.size() || jpeg[at] != 0xFF) return std::nullopt;
    while (at < jpeg.size() && jpeg[at] == 0xFF) ++at;  // fill bytes
    if (at >= jpeg.size()) return std::nullopt;
    const uint8_t marker = jpeg[at++];
    if (stands_alone(marker)) continue;
    if (marker == kEndOfImage || jpeg.size() - at < 2) return std::nullopt;
    const size_t length = size_t(jpeg[at]) << 8 | jpeg[at + 1];
    if (length < 2 || length > jpeg.size() - at) return std::nullopt;
    if (marker == kStartOfScan) return parsed;
    if (is_progressive_frame(marker)) parsed.header.progressive = true;
    const std::span<const uint8_t> data = jpeg.subspan(at + 2, length - 2);
    if (marker == kApp1 && data.size() >= sizeof kExifName &&
        std::memcmp(data.data(), kExifName, sizeof kExifName) == 0) {
      if (exif_seen) return std::nullopt;
      exif_seen = true;
      if (!read_exif(data.subspan(sizeof kExifName), at + 2 + sizeof kExifName, parsed)) return std::nullopt;
    }
    at += length;
  }
}

void put(std::span<uint8_t> jpeg, const ExifValue& value, bool big_endian, uint32_t number) {
  const size_t width = value.type == kShort ? 2 : 4;
  for (size_t i = 0; i < width; ++i) {
    const size_t shift = 8 * (big_endian ? width - 1 - i : i);
    jpeg[value.at + i] = uint8_t(number >> shift);
  }
}

}  // namespace

std::optional<JpegHeader> read_jpeg_header(std::span<const uint8_t> jpeg) {
  std::optional<ParsedHeader> parsed = parse(jpeg);
  if (!parsed) return std::nullopt;
  return parsed->header;
}

bool set_exif_upright(std::span<uint8_t> jpeg, uint32_t width, uint32_t height) {
  std::optional<ParsedHeader> parsed = parse(jpeg);
  if (!parsed) return false;
  std::vector<uint8_t> before;
  for (const ExifValue& value : parsed->values) {
    before.insert(before.end(), jpeg.begin() + ptrdiff_t(value.at), jpeg.begin() + ptrdiff_t(value.at + 4));
    const bool wide = value.tag == kImageWidthTag || value.tag == kPixelXDimensionTag;
    // A short holds every size a JPEG can have (65535 at most).
    const uint32_t number = value.tag == kOrientationTag ? 1 : wide ? width : height;
    put(jpeg, value, parsed->big_endian, number);
  }
  // A block whose directories overlap could have had its structure changed by a new value.
  const std::optional<ParsedHeader> rewritten = parse(jpeg);
  if (rewritten && rewritten->header.orientation == 1) return true;
  for (size_t i = parsed->values.size(); i-- > 0;)
    std::copy_n(before.begin() + ptrdiff_t(4 * i), 4, jpeg.begin() + ptrdiff_t(parsed->values[i].at));
  return false;
}

}  // namespace app_lib
