// The picture library's one exported function, called by the core when it first needs a picture.
#include <exception>

#include "files/image_codec.h"
#include "files/picture_library.h"

namespace {

// `make` called with `args`, what it throws answered as its failure.
template <auto make, class... Args>
auto answered(Args... args) -> app_lib::Result<decltype(make(args...))> {
  try {
    return make(args...);
  } catch (const std::exception& e) {
    return app_lib::failure(e.what());
  }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) const app_lib::PictureFunctions* varlo_picture_functions() {
  static const app_lib::PictureFunctions functions{
      answered<app_lib::shrink_to_box, const std::string&, app_lib::PictureSize, const std::atomic<bool>*>,
      app_lib::shrink_decoded_to_box,
      answered<app_lib::thumbnail_jpeg, const std::string&>,
      app_lib::rotate_image,
      app_lib::rotate_heic_to_jpeg,
      app_lib::ensure_codec_ready,
      answered<app_lib::decode_full_picture, const std::string&>,
      answered<app_lib::picture_tile, const app_lib::FullPicture&, app_lib::TileAddress>};
  return &functions;
}
