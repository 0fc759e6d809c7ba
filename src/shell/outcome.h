// What a service call or a piece of queued work answers, and how the answer is handed back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/descriptor.h"

namespace shell {

using Json = nlohmann::json;

// Exactly one of a JSON value, raw bytes (binary route), an opened file (asked for natively, see
// Request) or an error text.
struct Outcome {
  std::optional<Json> value;
  std::optional<std::vector<uint8_t>> bytes;
  std::optional<std::string> error;
  std::shared_ptr<app_lib::UniqueFd> file;  // shared, so that an outcome stays copyable

  static Outcome ok(Json v) { return Outcome{std::move(v), std::nullopt, std::nullopt}; }
  static Outcome raw(std::vector<uint8_t> b) { return Outcome{std::nullopt, std::move(b), std::nullopt}; }
  static Outcome fail(std::string e) { return Outcome{std::nullopt, std::nullopt, std::move(e)}; }
  static Outcome opened(app_lib::UniqueFd fd) {
    return Outcome{std::nullopt, std::nullopt, std::nullopt, std::make_shared<app_lib::UniqueFd>(std::move(fd))};
  }
};

// Called exactly once, on the GTK main thread.
using Respond = std::function<void(Outcome)>;

}  // namespace shell
