// Turns one image file in place with the viewer's own rotation and prints the JSON answer.
// Usage: rotate_driver PATH DEGREES. Exit status 0 when the file was written.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "files/rotate.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PATH DEGREES\n", argv[0]);
    return 2;
  }
  const app_lib::RotateResult result = app_lib::rotate_image(argv[1], static_cast<int32_t>(std::atol(argv[2])));
  std::printf("%s\n", app_lib::to_json(result).c_str());
  return result.success ? 0 : 1;
}
