// The rotation commands' answer as the page reads it; the rotations themselves are in the picture
// library (rotate.cpp).
#include "files/rotate.h"

#include <nlohmann/json.hpp>

namespace app_lib {

std::string to_json(const RotateResult& result) {
  nlohmann::ordered_json json;
  json["success"] = result.success;
  json["new_path"] = result.new_path ? nlohmann::ordered_json(*result.new_path) : nullptr;
  json["error"] = result.error ? nlohmann::ordered_json(*result.error) : nullptr;
  // A library text that is not valid UTF-8 must not make the answer itself fail.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace app_lib
