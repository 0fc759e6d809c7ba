// The picture work on libvips (screen pictures, thumbnails, rotations) lives in a library of the
// program's own, libvarlo-viewer-pictures.so beside the core, loaded when it is first needed:
// libvips and its decoders take a tenth of a second to load, which the start does not wait for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/rotate.h"
#include "files/shrink.h"

namespace app_lib {

// The library's functions, as rotate.h and shrink.h describe them; `start` starts libvips.
struct PictureFunctions {
  ScreenPicture (*shrink_to_box)(const std::string& path, PictureSize box, const std::atomic<bool>* stop);
  std::optional<ScreenPicture> (*shrink_decoded_to_box)(const DecodedPixels& decoded, PictureSize box);
  std::vector<uint8_t> (*thumbnail_jpeg)(const std::string& path);
  RotateResult (*rotate_image)(const std::string& path, int32_t degrees);
  RotateResult (*rotate_heic_to_jpeg)(const std::string& path, int32_t degrees, const std::vector<uint8_t>& jpeg);
  void (*start)();
  FullPictureHandle (*decode_full_picture)(const std::string& path);
  ScreenPicture (*picture_tile)(const FullPicture& picture, TileAddress address);
};

inline constexpr const char* kPictureLibraryName = "libvarlo-viewer-pictures.so";
inline constexpr const char* kPictureFunctionsSymbol = "varlo_picture_functions";

// The library beside `loaded_from` (the core library, or the program that links the core).
std::string picture_library_path(const std::string& loaded_from);

// The loaded library's functions, libvips started; loads it on the first call, from any thread.
// Throws std::runtime_error saying why when the library cannot be loaded, on every call.
const PictureFunctions& picture_functions();

// Loads the library and starts libvips on a thread of its own, ahead of the first picture.
void load_pictures_ahead();

// Waits for a load that has begun (ahead or for a picture) to end: the program must not end while
// the library's initialisers run on another thread, which would then run over its exit.
void settle_picture_library();

}  // namespace app_lib
