// Small pictures made natively from image files: the screen-sized picture of the displayed image
// and the folder's thumbnails. libvips shrinks while it decodes (a JPEG is decoded at a fraction of
// its size), applies the orientation tag and converts the colours to sRGB (from the file's colour
// profile, on the shrunk picture). Safe from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app_lib {

struct PictureSize {
  int width = 0;
  int height = 0;
};

// How a picture's colours were brought to sRGB: not at all (no profile, an sRGB one, one that could
// not be used), from the file's colour profile, or from CMYK inks.
enum class ColourConversion { None, Profile, Cmyk };

// A picture made to be shown in a box.
struct ScreenPicture {
  std::vector<uint8_t> bytes;
  std::string mime;     // "image/jpeg", or "image/png" for a picture with transparency
  PictureSize natural;  // the whole picture's size as it is seen (orientation applied)
  PictureSize shown;    // the size of `bytes`' picture
  int frames = 1;       // frames of an animation or pages of a document
  // An animation over the budget of the web view (files/pixel_limit.h): shown as its first frame,
  // never from the file's own bytes.
  bool still = false;
  ColourConversion colours = ColourConversion::None;
};

// The picture of the file at `path` shrunk to fit `box` (never enlarged). Throws CodecError for a
// file that is empty, not a regular file, undecodable, an SVG declaring entities, larger than the
// pixel limit, or a progressive JPEG over the decode budget (files/jpeg_budget.h), and soon after
// `stop` (when given) is set from another thread: the picture is no longer wanted.
ScreenPicture shrink_to_box(const std::string& path, PictureSize box, const std::atomic<bool>* stop = nullptr);

// A picture already decoded elsewhere (the launcher's first picture): upright, in sRGB, 4 bytes a
// pixel (blue, green, red, unused), rows `stride` bytes apart.
struct DecodedPixels {
  const uint8_t* bgrx = nullptr;
  int width = 0, height = 0, stride = 0;
  PictureSize natural;                                // the whole picture's size, which `bgrx` may show smaller
  ColourConversion colours = ColourConversion::None;  // how the decoder brought it to sRGB
};

// The screen picture shrink_to_box makes for `box`, made from `decoded` instead of the file;
// nothing when `decoded` has fewer pixels than the box asks for (the file gives a sharper one).
std::optional<ScreenPicture> shrink_decoded_to_box(const DecodedPixels& decoded, PictureSize box);

// The whole picture decoded once at full size, upright and in sRGB as the screen pictures are, kept in
// memory so that what each zoom and pan shows is cut from it without reading the file again.
struct FullPicture;
using FullPictureHandle = std::shared_ptr<const FullPicture>;

// The full picture of the file at `path`. Throws CodecError as shrink_to_box does.
FullPictureHandle decode_full_picture(const std::string& path);

// Tiles: the picture brought to 1 / 2^level of its size (sides rounded up), cut into squares of
// kTileSide pixels from its top-left corner; those of the last column and row may be smaller.
inline constexpr int kTileSide = 512;
inline constexpr int kMostTileLevel = 16;

struct TileAddress {
  int level = 0, column = 0, row = 0;
};

// The picture's size at `level` (0 to kMostTileLevel).
PictureSize tile_level_size(PictureSize natural, int level);

// The tile at `address`, encoded as the screen pictures are (`shown` is the tile's own size,
// `natural` the whole picture's). Throws CodecError for an address outside the picture.
ScreenPicture picture_tile(const FullPicture& picture, TileAddress address);

// The thumbnail of the file at `path`: at most 300 px on its longest edge, never enlarged,
// transparency composited onto black, JPEG at quality 80. Throws CodecError as shrink_to_box does,
// and for a picture so thin that a side would be 0 px.
std::vector<uint8_t> thumbnail_jpeg(const std::string& path);

// The thumbnail's size for a picture of `natural` size: the longest edge brought to 300 px,
// rounded to the nearest pixel, halves up.
PictureSize thumbnail_size_for(PictureSize natural);

// Whether an XML document's start declares entities in its DOCTYPE (or holds a DOCTYPE whose end
// lies beyond `head`): such an SVG can expand into gigabytes and is not drawn.
bool declares_entities(std::string_view head);

}  // namespace app_lib
