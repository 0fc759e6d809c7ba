// The command router's argument decoding, for every command, on any text. Oracle: the "jpegData"
// bytes collected while parsing are exactly the array that a whole parse of the text holds.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/router.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const app_lib::CommandArgs args = app_lib::parse_command_args(text);
  for (const char* command : {"is_hidden", "rotate_image", "rotate_heic_to_jpeg"})
    (void)app_lib::decode_path(args, "path", command);
  (void)app_lib::decode_text(args, "message", "log_debug");
  (void)app_lib::decode_i32(args, "degrees", "rotate_image");
  (void)app_lib::decode_texts(args, "paths", "get_hidden_paths");
  const auto decoded = app_lib::decode_jpeg_bytes(args, "rotate_heic_to_jpeg");
  const auto* bytes = std::get_if<std::vector<uint8_t>>(&decoded);
  if (!bytes) return 0;

  const nlohmann::json whole = nlohmann::json::parse(text, nullptr, false);
  if (whole.is_discarded() || !whole.is_object() || !whole.contains("jpegData")) __builtin_trap();
  const nlohmann::json& array = whole["jpegData"];
  if (!array.is_array() || array.size() != bytes->size()) __builtin_trap();
  for (size_t i = 0; i < bytes->size(); ++i)
    if (!array[i].is_number_integer() || array[i].get<int64_t>() != (*bytes)[i]) __builtin_trap();
  return 0;
}
