#include "files/jpeg_turn.h"

#include <turbojpeg.h>

#include <memory>

#include "files/jpeg_budget.h"
#include "files/jpeg_header.h"
#include "files/pixel_limit.h"

namespace app_lib {

namespace {

// A turn of the picture's stored pixels: mirrored left to right first or not, then `quarters`
// clockwise quarter turns.
struct Turn {
  bool mirrored = false;
  int quarters = 0;
};

// What the EXIF orientation asks for to show the stored pixels upright.
Turn upright_turn(int orientation) {
  switch (orientation) {
    case 2: return {true, 0};   // mirrored
    case 3: return {false, 2};  // upside down
    case 4: return {true, 2};   // mirrored upside down
    case 5: return {true, 3};   // transposed
    case 6: return {false, 1};  // a quarter clockwise
    case 7: return {true, 1};   // transversed
    case 8: return {false, 3};  // a quarter counter-clockwise
    default: return {};
  }
}

int quarters_for(int32_t degrees) {
  switch (degrees) {
    case 90: return 1;
    case 180: return 2;
    case 270:
    case -90: return 3;
    default: return 0;
  }
}

int transform_for(Turn turn) {
  static constexpr int kPlain[] = {TJXOP_NONE, TJXOP_ROT90, TJXOP_ROT180, TJXOP_ROT270};
  static constexpr int kMirrored[] = {TJXOP_HFLIP, TJXOP_TRANSVERSE, TJXOP_VFLIP, TJXOP_TRANSPOSE};
  return (turn.mirrored ? kMirrored : kPlain)[turn.quarters];
}

struct HandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
struct BufferFree {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

}  // namespace

std::optional<std::vector<uint8_t>> turn_jpeg_losslessly(std::span<const uint8_t> jpeg, int32_t degrees) {
  const std::optional<JpegHeader> header = read_jpeg_header(jpeg);
  if (!header) return std::nullopt;
  const std::unique_ptr<void, HandleCloser> handle(tjInitTransform());
  if (!handle) return std::nullopt;
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(handle.get(), jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colourspace) != 0)
    return std::nullopt;
  // The transform holds every coefficient and reads every scan: a frame the decoder would refuse,
  // or a progressive picture over the decode budget, is refused here too.
  if (frame_size_refusal(uint64_t(width), uint64_t(height)) || jpeg_decode_refusal(jpeg_layout(jpeg)))
    return std::nullopt;

  Turn turn = upright_turn(header->orientation);
  turn.quarters = (turn.quarters + quarters_for(degrees)) % 4;
  tjtransform transform{};
  transform.op = transform_for(turn);
  // Exact or not at all; progressive scans stay progressive (smaller than baseline ones).
  transform.options = TJXOPT_PERFECT | (header->progressive ? TJXOPT_PROGRESSIVE : 0);
  unsigned char* out = nullptr;
  unsigned long out_size = 0;
  // A warning (damaged or truncated data) ends the transform: the re-encoding reports the damage.
  const int status =
      tjTransform(handle.get(), jpeg.data(), jpeg.size(), 1, &out, &out_size, &transform, TJFLAG_STOPONWARNING);
  const std::unique_ptr<unsigned char, BufferFree> owned(out);
  if (status != 0 || !out) return std::nullopt;

  std::vector<uint8_t> turned(out, out + out_size);
  const bool across = turn.quarters % 2 == 1;
  if (!set_exif_upright(turned, uint32_t(across ? height : width), uint32_t(across ? width : height)))
    return std::nullopt;
  return turned;
}

}  // namespace app_lib
