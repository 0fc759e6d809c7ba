// The JPEG header as the lossless turn reads and rewrites it: the frame type, and the orientation
// and sizes of the EXIF block in either byte order; a block that cannot be read soundly is refused.
#include "files/jpeg_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_names.h"

namespace {

using app_lib::JpegHeader;
using app_lib::read_jpeg_header;
using app_lib::set_exif_upright;
using Bytes = std::vector<uint8_t>;

// One 12-byte directory entry: tag, type and count, then `value`, written as two bytes plus two
// zero bytes when the type is kShort and as four bytes otherwise.
struct Entry {
  uint16_t tag, type;
  uint32_t count, value;
};

// The TIFF field types SHORT and LONG; any other type number gets a four-byte value.
constexpr uint16_t kShort = 3, kLong = 4;

// A TIFF structure as an EXIF block holds it: the first directory, and an EXIF directory when
// `exif` has entries (its pointer then ends the first directory's entries).
class Tiff {
 public:
  explicit Tiff(bool big_endian) : big_endian_(big_endian) {}

  // Offsets count from the byte-order mark, so the first directory sits at 8, just past the
  // header, and the EXIF directory follows the first directory's next-directory field.
  Bytes bytes(const std::vector<Entry>& first, const std::vector<Entry>& exif = {}) const {
    Bytes out = big_endian_ ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
    put(out, 8, 4);
    std::vector<Entry> entries = first;
    // With one first entry plus the pointer this gives 8 + 2 + 12 x 2 + 4 = 38; the value is used
    // only when `exif` has entries.
    const uint32_t exif_at = uint32_t(8 + 2 + 12 * (first.size() + 1) + 4);
    if (!exif.empty()) entries.push_back({0x8769, kLong, 1, exif_at});
    directory(out, entries);
    if (!exif.empty()) directory(out, exif);
    return out;
  }

 private:
  // Writes the low `width` bytes of `value`, most significant first in big-endian order: 0x0112 at
  // width 2 gives 01 12 for Motorola and 12 01 for Intel.
  void put(Bytes& out, uint32_t value, int width) const {
    for (int i = 0; i < width; ++i) out.push_back(uint8_t(value >> (8 * (big_endian_ ? width - 1 - i : i))));
  }
  void directory(Bytes& out, const std::vector<Entry>& entries) const {
    put(out, uint32_t(entries.size()), 2);
    for (const Entry& e : entries) {
      put(out, e.tag, 2);
      put(out, e.type, 2);
      put(out, e.count, 4);
      // A SHORT fills the first two bytes of the four-byte value field, and the rest is zero in
      // either byte order.
      if (e.type == kShort) {
        put(out, e.value, 2);
        put(out, 0, 2);
      } else {
        put(out, e.value, 4);
      }
    }
    put(out, 0, 4);  // no next directory
  }
  bool big_endian_;
};

// The two-byte big-endian length counts itself, so the 9 bytes of frame data give a length of 11.
void segment(Bytes& out, uint8_t marker, const Bytes& data) {
  out.insert(out.end(), {0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)});
  out.insert(out.end(), data.begin(), data.end());
}

// The six-byte prefix that opens an EXIF APP1 block, followed by the TIFF structure.
Bytes exif_data(const Bytes& tiff) {
  Bytes data{'E', 'x', 'i', 'f', 0, 0};
  data.insert(data.end(), tiff.begin(), tiff.end());
  return data;
}

// A JPEG's header with the given APP1 blocks and frame marker, its scan header and a little data.
Bytes jpeg(const std::vector<Bytes>& app1_blocks, uint8_t frame = 0xC0) {
  // The header holds start of image, a JFIF APP0, the APP1 blocks in order, then a frame of 8-bit
  // precision, 16 x 16 pixels and one component. It is followed by a one-component scan header
  // over coefficients 0 to 63, two data bytes and end of image; 0xC2 makes the frame progressive.
  Bytes out{0xFF, 0xD8};
  segment(out, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  for (const Bytes& block : app1_blocks) segment(out, 0xE1, block);
  segment(out, frame, {8, 0, 16, 0, 16, 1, 1, 0x11, 0});
  segment(out, 0xDA, {1, 1, 0, 0, 63, 0});
  out.insert(out.end(), {0x12, 0x34, 0xFF, 0xD9});
  return out;
}

// The orientation as one SHORT; the table expects 6 and 8 to be read, and 0 and 9 to be refused.
Entry orientation(uint32_t value) { return {0x0112, kShort, 1, value}; }

// ---- reading ----

struct ReadRow {
  const char* name;
  Bytes bytes;
  std::optional<JpegHeader> expected;
};

void PrintTo(const ReadRow& row, std::ostream* os) { *os << row.name; }

class ReadsTheHeader : public testing::TestWithParam<ReadRow> {};

// A refused header must come back as nullopt; for a header that is read, only the frame type and
// the orientation are compared.
TEST_P(ReadsTheHeader, OrRefusesWhatCannotBeReadSoundly) {
  const std::optional<JpegHeader> header = read_jpeg_header(GetParam().bytes);
  ASSERT_EQ(header.has_value(), GetParam().expected.has_value());
  if (header) {
    EXPECT_EQ(header->progressive, GetParam().expected->progressive);
    EXPECT_EQ(header->orientation, GetParam().expected->orientation);
  }
}

const Tiff kIntel(false), kMotorola(true);

// `bytes` is taken by value and only its first `keep` bytes are kept, so a segment's length claims
// more than the file holds.
Bytes with_bytes_cut(Bytes bytes, size_t keep) {
  bytes.resize(keep);
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadsTheHeader,
    testing::Values(
        ReadRow{"no_exif", jpeg({}), JpegHeader{false, 1}},
        ReadRow{"progressive", jpeg({}, 0xC2), JpegHeader{true, 1}},
        ReadRow{"intel_orientation_6", jpeg({exif_data(kIntel.bytes({orientation(6)}))}), JpegHeader{false, 6}},
        ReadRow{"motorola_orientation_8", jpeg({exif_data(kMotorola.bytes({orientation(8)}))}, 0xC2),
                JpegHeader{true, 8}},
        ReadRow{"no_orientation_tag", jpeg({exif_data(kMotorola.bytes({{0x010F, 2, 1, 0}}))}), JpegHeader{false, 1}},
        ReadRow{"an_xmp_block_is_not_exif", jpeg({{'h', 't', 't', 'p', ':', '/', '/'}}), JpegHeader{false, 1}},
        ReadRow{"orientation_0", jpeg({exif_data(kIntel.bytes({orientation(0)}))}), std::nullopt},
        ReadRow{"orientation_9", jpeg({exif_data(kIntel.bytes({orientation(9)}))}), std::nullopt},
        ReadRow{"orientation_as_a_long", jpeg({exif_data(kIntel.bytes({{0x0112, kLong, 1, 6}}))}), std::nullopt},
        ReadRow{"two_orientations", jpeg({exif_data(kIntel.bytes({orientation(6), orientation(1)}))}), std::nullopt},
        ReadRow{"two_exif_blocks",
                jpeg({exif_data(kIntel.bytes({orientation(6)})), exif_data(kIntel.bytes({orientation(1)}))}),
                std::nullopt},
        ReadRow{"directory_outside_the_block",
                [] {
                  Bytes tiff = kIntel.bytes({orientation(6)});
                  // In Intel order byte 4 is the offset's low byte, which moves the directory to
                  // 240 in a block of 26 bytes.
                  tiff[4] = 0xF0;  // the first directory's offset
                  return jpeg({exif_data(tiff)});
                }(),
                std::nullopt},
        ReadRow{"entries_beyond_the_block",
                [] {
                  Bytes tiff = kIntel.bytes({orientation(6)});
                  // At 12 bytes each, the 40 entries would need 480 bytes past the count.
                  tiff[8] = 40;  // 40 entries in a block that holds one
                  return jpeg({exif_data(tiff)});
                }(),
                std::nullopt},
        ReadRow{"exif_directory_outside_the_block",
                [] {
                  Bytes tiff = kMotorola.bytes({orientation(3)}, {{0xA002, kLong, 1, 64}});
                  // The pointer entry follows the orientation entry at 8 + 2 + 12, and its value
                  // field starts 8 bytes in. In Motorola order that is the high byte, so the
                  // offset 38 becomes 0x7F000026.
                  tiff[8 + 2 + 12 + 8] = 0x7F;  // the EXIF directory's pointer
                  return jpeg({exif_data(tiff)});
                }(),
                std::nullopt},
        ReadRow{"not_a_tiff_structure", jpeg({exif_data({'X', 'X', 0, 42, 0, 0, 0, 8})}), std::nullopt},
        ReadRow{"segment_longer_than_the_file", with_bytes_cut(jpeg({exif_data(kIntel.bytes({orientation(6)}))}), 40),
                std::nullopt},
        ReadRow{"no_start_of_image", Bytes{0xFF, 0xD9, 0xFF, 0xD8}, std::nullopt},
        ReadRow{"ends_before_its_scan", Bytes{0xFF, 0xD8, 0xFF, 0xD9}, std::nullopt}),
    PrintedName{});

// ---- rewriting ----

class SetsTheExifUpright : public testing::TestWithParam<bool> {};

// The type-2 entry and the sizes, given as SHORT in one place and LONG in the other, keep their
// layout. Equality with a freshly built block therefore proves that only the orientation and the
// size values changed.
TEST_P(SetsTheExifUpright, OverwritingOnlyTheOrientationAndTheSizes) {
  const Tiff tiff(GetParam());
  const Entry make{0x010F, 2, 4, 0x41424300};
  auto block = [&](uint32_t turned, uint32_t width, uint32_t height) {
    return jpeg(
        {exif_data(tiff.bytes({make, {0x0100, kShort, 1, width}, {0x0101, kLong, 1, height}, orientation(turned)},
                              {{0xA002, kLong, 1, width}, {0xA003, kShort, 1, height}}))});
  };
  Bytes bytes = block(6, 640, 480);

  // The new width and height are the old ones swapped, as orientation 6, a quarter turn, leaves
  // them.
  ASSERT_TRUE(set_exif_upright(bytes, 480, 640));

  EXPECT_EQ(bytes, block(1, 480, 640));
  EXPECT_EQ(read_jpeg_header(bytes)->orientation, 1);
}

INSTANTIATE_TEST_SUITE_P(ByteOrder, SetsTheExifUpright, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "motorola" : "intel"); });

// Without an EXIF block there is nothing to set: the call succeeds and the bytes stay as they
// were.
TEST(SetsTheExifUprightOf, AJpegWithoutExifAndChangesNothing) {
  Bytes bytes = jpeg({});
  EXPECT_TRUE(set_exif_upright(bytes, 10, 20));
  EXPECT_EQ(bytes, jpeg({}));
}

// Two orientation entries make the block unreadable, as in the reading table, so the call fails
// and leaves every byte as it was.
TEST(SetsTheExifUprightOf, NoBlockThatCannotBeReadAndChangesNothing) {
  Bytes bytes = jpeg({exif_data(kIntel.bytes({orientation(6), orientation(6)}))});
  const Bytes before = bytes;
  EXPECT_FALSE(set_exif_upright(bytes, 10, 20));
  EXPECT_EQ(bytes, before);
}

}  // namespace
