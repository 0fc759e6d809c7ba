#include "files/jpeg_budget.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <functional>

#include "files/pixel_limit.h"

namespace app_lib {

namespace {

constexpr int kStartOfImage = 0xD8, kEndOfImage = 0xD9, kStartOfScan = 0xDA;
constexpr size_t kBlock = size_t{64} * 1024;

// The JPEG's bytes from its start, a block at a time: `fill` copies up to `size` bytes found at
// `offset` into `into` and answers how many (0 at the end or on a failure).
class Bytes {
 public:
  using Fill = std::function<size_t(uint64_t offset, uint8_t* into, size_t size)>;
  explicit Bytes(Fill fill) : fill_(std::move(fill)) {}

  // The next byte, or -1 at the end.
  int next() {
    if (at_ == held_ && !refill()) return -1;
    return buffer_[at_++];
  }

  // Passes over `count` bytes; those beyond the buffer are not read at all.
  void skip(uint64_t count) {
    const uint64_t here = held_ - at_;
    if (count <= here) {
      at_ += size_t(count);
      return;
    }
    offset_ += count - here;
    at_ = held_ = 0;
  }

  // Passes over the bytes before the next 0xFF, which comes next; false at the end.
  bool to_marker_byte() {
    for (;;) {
      if (at_ == held_ && !refill()) return false;
      const void* found = std::memchr(buffer_.data() + at_, 0xFF, held_ - at_);
      if (found) {
        at_ = size_t(static_cast<const uint8_t*>(found) - buffer_.data());
        return true;
      }
      at_ = held_;
    }
  }

 private:
  bool refill() {
    held_ = fill_(offset_, buffer_.data(), buffer_.size());
    offset_ += held_;
    at_ = 0;
    return held_ > 0;
  }

  Fill fill_;
  std::array<uint8_t, kBlock> buffer_{};
  uint64_t offset_ = 0;  // of the byte after the buffer's
  size_t at_ = 0, held_ = 0;
};

bool is_frame_header(int marker) {
  // SOF0-SOF15 except DHT (C4), JPG (C8) and DAC (CC).
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool is_progressive_frame(int marker) { return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE; }

uint64_t rounded_up(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }

// The frame header's payload: precision, height, width, then per component its id, sampling
// factors and table. The coefficients are counted as the decoder keeps them for a picture decoded
// in several scans: each component's blocks, rounded up to whole MCUs.
void read_frame(const uint8_t* header, size_t size, JpegLayout& layout) {
  if (size < 6) return;
  layout.height = uint32_t(header[1] << 8 | header[2]);
  layout.width = uint32_t(header[3] << 8 | header[4]);
  const size_t components = header[5];
  if (components == 0 || size < 6 + 3 * components) return;
  uint64_t widest = 0, tallest = 0;
  for (size_t i = 0; i < components; ++i) {
    const uint8_t sampling = header[6 + 3 * i + 1];
    const uint64_t across = sampling >> 4, down = sampling & 15;
    if (across < 1 || across > 4 || down < 1 || down > 4) return;  // the decoder refuses the file itself
    widest = std::max(widest, across), tallest = std::max(tallest, down);
  }
  uint64_t coefficients = 0;
  for (size_t i = 0; i < components; ++i) {
    const uint8_t sampling = header[6 + 3 * i + 1];
    const uint64_t across = sampling >> 4, down = sampling & 15;
    const uint64_t columns = (uint64_t(layout.width) * across + widest * 8 - 1) / (widest * 8);
    const uint64_t rows = (uint64_t(layout.height) * down + tallest * 8 - 1) / (tallest * 8);
    coefficients += rounded_up(columns, across) * rounded_up(rows, down) * 64;
  }
  layout.coefficients = coefficients;
}

JpegLayout walk(Bytes& in) {
  JpegLayout layout;
  if (in.next() != 0xFF || in.next() != kStartOfImage) return layout;
  for (;;) {
    // Entropy-coded data, and any stray bytes between segments, up to the next marker.
    if (!in.to_marker_byte()) return layout;
    in.next();
    int marker = in.next();
    while (marker == 0xFF) marker = in.next();  // fill bytes
    if (marker < 0 || marker == kEndOfImage) return layout;
    // A stuffed zero or a restart marker lies inside a scan; TEM and a second SOI stand alone.
    if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01 || marker == kStartOfImage) continue;
    const int high = in.next(), low = in.next();
    if (low < 0) return layout;
    const size_t length = size_t(high << 8 | low);
    if (length < 2) return layout;
    if (is_frame_header(marker)) {
      std::array<uint8_t, 6 + 3 * 255> header{};
      const size_t kept = std::min(length - 2, header.size());
      for (size_t i = 0; i < kept; ++i) {
        const int byte = in.next();
        if (byte < 0) return layout;
        header[i] = uint8_t(byte);
      }
      in.skip(length - 2 - kept);
      layout.progressive = is_progressive_frame(marker);
      read_frame(header.data(), kept, layout);
      // Decoded in one pass, or refused already: nothing further to count.
      if (!layout.progressive || jpeg_decode_refusal(layout)) return layout;
      continue;
    }
    if (marker == kStartOfScan && ++layout.scans > kMaxProgressiveScans) return layout;
    in.skip(length - 2);
  }
}

}  // namespace

JpegLayout jpeg_layout(std::span<const uint8_t> bytes) {
  Bytes in([bytes](uint64_t offset, uint8_t* into, size_t size) {
    if (offset >= bytes.size()) return size_t(0);
    const size_t count = std::min<uint64_t>(size, bytes.size() - offset);
    std::memcpy(into, bytes.data() + offset, count);
    return count;
  });
  return walk(in);
}

JpegLayout jpeg_layout(int fd) {
  Bytes in([fd](uint64_t offset, uint8_t* into, size_t size) {
    for (;;) {
      const ssize_t got = ::pread(fd, into, size, off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      return got > 0 ? size_t(got) : size_t(0);
    }
  });
  return walk(in);
}

std::optional<std::string> jpeg_decode_refusal(const JpegLayout& layout) {
  if (!layout.progressive) return std::nullopt;
  if (layout.scans > kMaxProgressiveScans)
    return "the progressive picture holds more than " + std::to_string(kMaxProgressiveScans) +
           " scans, more than the viewer decodes";
  if (layout.coefficients > kMaxFramePixels)
    return "the progressive picture of " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
           " pixels would hold " + std::to_string(layout.coefficients / 1'000'000) +
           " million coefficients while it decodes, more than the " + std::to_string(kMaxFramePixels / 1'000'000) +
           " megapixels' worth the viewer decodes";
  return std::nullopt;
}

}  // namespace app_lib
