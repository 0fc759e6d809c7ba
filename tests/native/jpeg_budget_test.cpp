// The decode budget of progressive JPEGs: what the markers tell before any pixel is decoded, and
// every decoder refusing a file of thousands of scans, or one whose coefficients would fill
// gigabytes, with the same text, while ordinary progressive pictures still decode.
#include "files/jpeg_budget.h"

#include <sys/mman.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/descriptor.h"
#include "files/image_codec.h"
#include "files/pixel_limit.h"
#include "files/rotate.h"
#include "files/shrink.h"
#include "fs_fixture.h"
#include "image_fixtures.h"
#include "launcher/jpeg_picture.h"

namespace {

using namespace image_fixtures;

std::span<const uint8_t> span_of(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// The layout read from an open file holding `bytes`, as the decoders of files read it.
app_lib::JpegLayout layout_from_file(const std::string& bytes) {
  const app_lib::UniqueFd fd(memfd_create("jpeg", MFD_CLOEXEC));
  EXPECT_EQ(app_lib::write_all(fd.get(), bytes.data(), bytes.size()), 0);
  lseek(fd.get(), 3, SEEK_SET);  // the position is not where the reading starts, and stays
  const app_lib::JpegLayout layout = app_lib::jpeg_layout(fd.get());
  EXPECT_EQ(lseek(fd.get(), 0, SEEK_CUR), 3);
  return layout;
}

std::string saved_jpeg(bool progressive) {
  void* data = nullptr;
  size_t size = 0;
  corners_image(64, 48).write_to_buffer(".jpg", &data, &size, VImage::option()->set("interlace", progressive));
  std::string bytes(static_cast<const char*>(data), size);
  g_free(data);
  return bytes;
}

// The hostile pictures: 22 KB of 2,000 empty scans over 10000 x 10000 grey; 46 KB of 501 scans
// over 4000 x 4000 grey that a decoder reads without a warning; and 150 bytes that claim 14000 x
// 14000 pixels in three full-size planes (196 megapixels: under the pixel limit).
const std::string kManyScans = progressive_jpeg(10000, 10000, 1, 2000, false);
const std::string kManyCodedScans = progressive_jpeg(4000, 4000, 1, app_lib::kMaxProgressiveScans + 1);
const std::string kHugeClaim = progressive_jpeg(14000, 14000, 3, 1, false);

TEST(JpegLayout, IsReadFromTheMarkersOfMemoryAndOfAFileAlike) {
  struct Row {
    const char* what;
    std::string bytes;
    app_lib::JpegLayout expected;
  };
  const Row rows[] = {
      // Subsampled planes count their own blocks, rounded up to whole MCUs: 8 x 6 luma blocks and
      // 4 x 3 for each chroma plane of a 64 x 48 picture in 4:2:0.
      {"a baseline JPEG, not read beyond its frame",
       saved_jpeg(false),
       {false, 64, 48, (8 * 6 + 2 * 4 * 3) * uint64_t{64}, 0}},
      // Every plane 13 x 7 blocks: 100 / 8 and 50 / 8 rounded up.
      {"a progressive JPEG", progressive_jpeg(100, 50, 3, 4), {true, 100, 50, uint64_t{3} * 13 * 7 * 64, 4}},
      {"thousands of scans, counted up to one past the limit",
       kManyScans,
       {true, 10000, 10000, 1250ull * 1250 * 64, app_lib::kMaxProgressiveScans + 1}},
      {"a huge claim, not read beyond its frame", kHugeClaim, {true, 14000, 14000, 3ull * 1750 * 1750 * 64, 0}},
      {"no JPEG", "GIF89a", {}},
      {"a JPEG cut in its frame header", progressive_jpeg(100, 50, 3, 4).substr(0, 80), {}},
  };
  for (const Row& row : rows) {
    for (const app_lib::JpegLayout& got : {app_lib::jpeg_layout(span_of(row.bytes)), layout_from_file(row.bytes)}) {
      EXPECT_EQ(got.progressive, row.expected.progressive) << row.what;
      EXPECT_EQ(got.width, row.expected.width) << row.what;
      EXPECT_EQ(got.height, row.expected.height) << row.what;
      EXPECT_EQ(got.coefficients, row.expected.coefficients) << row.what;
      EXPECT_EQ(got.scans, row.expected.scans) << row.what;
    }
  }
  const app_lib::JpegLayout saved = app_lib::jpeg_layout(span_of(saved_jpeg(true)));
  EXPECT_TRUE(saved.progressive);
  EXPECT_EQ(saved.coefficients, (8 * 6 + 2 * 4 * 3) * 64u);
  EXPECT_GT(saved.scans, 1);
  EXPECT_LE(saved.scans, 20);
}

TEST(JpegLayout, RefusesTooManyScansAndTooManyCoefficients) {
  app_lib::JpegLayout layout{true, 10000, 10000, 100'000'000, app_lib::kMaxProgressiveScans};
  EXPECT_EQ(app_lib::jpeg_decode_refusal(layout), std::nullopt);
  layout.scans += 1;
  EXPECT_EQ(app_lib::jpeg_decode_refusal(layout),
            "the progressive picture holds more than 500 scans, more than the viewer decodes");
  layout = {true, 14000, 14000, 588'000'000, 1};
  EXPECT_EQ(app_lib::jpeg_decode_refusal(layout),
            "the progressive picture of 14000 x 14000 pixels would hold 588 million coefficients while it decodes, "
            "more than the 200 megapixels' worth the viewer decodes");
  layout.coefficients = app_lib::kMaxFramePixels;
  EXPECT_EQ(app_lib::jpeg_decode_refusal(layout), std::nullopt);
  // A baseline picture is decoded in one pass, whatever its size: the pixel limit judges it.
  EXPECT_EQ(app_lib::jpeg_decode_refusal({false, 14000, 14000, 588'000'000, 0}), std::nullopt);
}

// Each decoder on the file at `path`: nullopt when it decoded the picture, else its refusal.
struct Decoder {
  const char* name;
  std::function<std::optional<std::string>(const std::string& path)> decode;
};

template <typename Work>
std::optional<std::string> refusal_of(Work work) {
  try {
    work();
    return std::nullopt;
  } catch (const app_lib::CodecError& e) {
    return std::string(e.what());
  }
}

const Decoder kDecoders[] = {
    {"the launcher's first picture",
     [](const std::string& path) -> std::optional<std::string> {
       launcher::DecodedPicture picture;
       if (launcher::decode_jpeg(path, {}, {1200, 800}, picture)) return std::nullopt;
       return "not decoded";
     }},
    {"the screen picture",
     [](const std::string& path) { return refusal_of([&] {
                                     app_lib::shrink_to_box(path, {800, 600});
                                   }); }},
    {"the thumbnail", [](const std::string& path) { return refusal_of([&] { app_lib::thumbnail_jpeg(path); }); }},
    {"the rotation",
     [](const std::string& path) -> std::optional<std::string> {
       const app_lib::RotateResult result = app_lib::rotate_image(path, 90);
       if (result.success) return std::nullopt;
       return result.error;
     }},
    {"the decode of bytes",
     [](const std::string& path) {
       const std::string bytes = file_bytes(path);
       return refusal_of([&] { app_lib::decode_bytes(span_of(bytes)); });
     }},
};

TEST(JpegBudget, EveryDecoderRefusesAHostileProgressivePictureBeforeDecodingIt) {
  TempTree tree;
  for (const auto& [name, bytes, reason] :
       {std::tuple{"scans.jpg", kManyScans, "more than 500 scans"},
        std::tuple{"coded-scans.jpg", kManyCodedScans, "more than 500 scans"},
        std::tuple{"claim.jpg", kHugeClaim, "would hold 588 million coefficients"}}) {
    for (const Decoder& decoder : kDecoders) {
      tree.file(name, bytes);
      const std::optional<std::string> refusal = decoder.decode(tree.at(name));
      // The launcher shows nothing first: the page's request then gets the refusal's text.
      if (!refusal) {
        ADD_FAILURE() << decoder.name << " decoded " << name;
      } else if (std::string(decoder.name) != "the launcher's first picture") {
        EXPECT_NE(refusal->find(reason), std::string::npos) << decoder.name << ": " << *refusal;
      }
      EXPECT_TRUE(file_bytes(tree.at(name)) == bytes) << decoder.name << " changed " << name;
    }
  }
}

TEST(JpegBudget, EveryDecoderStillDecodesAnOrdinaryProgressivePictureAndOneOfAsManyScansAsItTakes) {
  TempTree tree;
  for (const Decoder& decoder : kDecoders) {
    tree.file("ordinary.jpg", saved_jpeg(true));
    EXPECT_EQ(decoder.decode(tree.at("ordinary.jpg")), std::nullopt) << decoder.name;
    tree.file("scans.jpg", progressive_jpeg(64, 48, 1, app_lib::kMaxProgressiveScans));
    EXPECT_EQ(decoder.decode(tree.at("scans.jpg")), std::nullopt) << decoder.name;
  }
}

}  // namespace
