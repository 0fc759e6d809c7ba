// The two rotation commands: turning an image file in place, and writing a turned JPEG beside a
// HEIC/HEIF file from the JPEG bytes the page displays for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace app_lib {

// What both commands answer. Exactly one of new_path (on success) and error (on failure) is set.
struct RotateResult {
  bool success;
  std::optional<std::string> new_path;
  std::optional<std::string> error;
};

// Compact JSON with the keys "success", "new_path" and "error", in that order; absent values are null.
std::string to_json(const RotateResult& result);

// Turns the file at `path` by `degrees` (90 clockwise, 180, 270 or -90 counter-clockwise; any other
// value re-encodes it unturned) and writes it back in the format its extension names; a JPEG whose
// turn can be exact is turned without decoding it (files/jpeg_turn.h). The file is replaced only
// once the new contents are complete and on disk; any failure leaves it as it was.
RotateResult rotate_image(const std::string& path, int32_t degrees);

// Decodes `jpeg` (any supported format, detected from its content), turns it and writes it as a new
// JPEG named like `path` with its .heic/.heif extension replaced by .jpg. Never replaces a file; the
// HEIC/HEIF file itself is not touched.
RotateResult rotate_heic_to_jpeg(const std::string& path, int32_t degrees, const std::vector<uint8_t>& jpeg);

// The lower-cased text after the last "." of the path's file name; empty when the name has no "."
// or only a leading one (".heic" has no extension).
std::string file_extension(const std::string& path);

// The path of the JPEG written beside a HEIC/HEIF file: only the file name's own extension changes.
std::string jpeg_path_for_heic(const std::string& path);

}  // namespace app_lib
