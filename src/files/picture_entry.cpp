// The picture library's one exported function, called by the core when it first needs a picture.
#include "files/image_codec.h"
#include "files/picture_library.h"

extern "C" __attribute__((visibility("default"))) const app_lib::PictureFunctions* varlo_picture_functions() {
  static const app_lib::PictureFunctions functions{app_lib::shrink_to_box,       app_lib::shrink_decoded_to_box,
                                                   app_lib::thumbnail_jpeg,      app_lib::rotate_image,
                                                   app_lib::rotate_heic_to_jpeg, app_lib::ensure_codec_ready,
                                                   app_lib::decode_full_picture, app_lib::picture_tile};
  return &functions;
}
