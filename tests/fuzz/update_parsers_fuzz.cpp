// The update manifest, minisign signature and public-key parsers on any text; the first byte picks
// the parser.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/services/updater/minisign.h"
#include "shell/services/updater/update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte only picks the parser, so the text starts at the second byte; size 0 has
  // already returned, so size - 1 cannot wrap.
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 4) {
    case 0: {
      const auto manifest = shell::parse_update_manifest(text, "linux-x86_64");
      // A manifest that parses must carry a version; one that is accepted with an empty version
      // stops the run.
      if (manifest && manifest->version.empty()) __builtin_trap();
      break;
    }
    case 1: (void)shell::minisign::parse_signature(text); break;
    case 2: (void)shell::minisign::parse_public_key_setting(text); break;
    default: {
      // The text before the first line feed is the first argument and the rest the second; without
      // a line feed, all of the text is the first and the second is empty.
      const size_t split = text.find('\n');
      (void)shell::trusted_comment_binds_version(text.substr(0, split),
                                                 split == std::string_view::npos ? "" : text.substr(split + 1));
    }
  }
  return 0;
}
