/* icc-profile NAME FILE: writes the test profile NAME ("p3", "rec2020", "swap", "grey-linear") to
 * FILE, for the end-to-end tests to attach to their pictures. */
#include <stdio.h>

#include "../fixtures/icc_profiles.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: icc-profile NAME FILE\n");
    return 2;
  }
  cmsHPROFILE profile = test_icc_profile(argv[1]);
  if (!profile) {
    fprintf(stderr, "icc-profile: no test profile named %s\n", argv[1]);
    return 2;
  }
  const int saved = cmsSaveProfileToFile(profile, argv[2]);
  cmsCloseProfile(profile);
  return saved ? 0 : 1;
}
