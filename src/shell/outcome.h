// What a service call or a piece of queued work answers, and how the answer is handed back.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/descriptor.h"
#include "files/failure.h"

namespace shell {

using Json = nlohmann::json;

// Exactly one of a JSON value, raw bytes (binary route), an opened file (asked for natively, see
// Request) or a failure.
struct Outcome {
  using Bytes = std::vector<uint8_t>;
  using File = std::shared_ptr<app_lib::UniqueFd>;  // shared, so that an outcome stays copyable
  std::variant<Json, Bytes, app_lib::Failure, File> answer;

  static Outcome ok(Json v) { return Outcome{std::move(v)}; }
  static Outcome raw(Bytes b) { return Outcome{std::move(b)}; }
  static Outcome fail(app_lib::Failure f) { return Outcome{std::move(f)}; }
  static Outcome fail(std::string text) { return fail(app_lib::failure(std::move(text))); }
  static Outcome opened(app_lib::UniqueFd fd) { return Outcome{std::make_shared<app_lib::UniqueFd>(std::move(fd))}; }

  // The answer of that kind, or null when it is another.
  const Json* value() const { return std::get_if<Json>(&answer); }
  const Bytes* bytes() const { return std::get_if<Bytes>(&answer); }
  const app_lib::Failure* failure() const { return std::get_if<app_lib::Failure>(&answer); }
  const File* file() const { return std::get_if<File>(&answer); }
};

// Called exactly once, on the GTK main thread.
using Respond = std::function<void(Outcome)>;

}  // namespace shell
