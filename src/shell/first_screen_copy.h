// The copy of the page's first screen: the markup of its empty screen as the page last drew it,
// which the page keeps in the cache folder and the start page carries, as data, into its next
// start. The page's start-up script shows it at once, before the page's script has loaded, when it
// was made for the same page, program version and language; the page replaces it with its own screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/descriptor.h"

namespace shell {

// <user cache folder>/com.varlo.viewer/first-screen.html
std::string first_screen_copy_path();

// The copy in the file at `path`: a regular file, not a link, of 1 to kLongestFirstScreenCopy
// bytes of UTF-8 without NUL; none otherwise.
inline constexpr size_t kLongestFirstScreenCopy = app_lib::kLongestStateFile;
std::optional<std::string> read_first_screen_copy(const std::string& path);

// The start page with `copy` where the page's build left its place for it, as a JSON string in a
// data-only script element, every "<" escaped: whatever the copy holds, it ends nothing of the
// start page's markup and begins nothing in it. The page as it stands when it has no such place.
std::vector<uint8_t> with_first_screen_copy(std::vector<uint8_t> page, const std::string& copy);

}  // namespace shell
