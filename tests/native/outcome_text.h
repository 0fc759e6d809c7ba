// An outcome's failure text, value or bytes, or none: what the tests compare.
#pragma once

#include <optional>
#include <string>

#include "shell/outcome.h"

inline std::optional<std::string> failure_text(const shell::Outcome& outcome) {
  if (const app_lib::Failure* failure = outcome.failure()) return failure->text;
  return std::nullopt;
}

inline std::optional<shell::Json> value_of(const shell::Outcome& outcome) {
  if (const shell::Json* value = outcome.value()) return *value;
  return std::nullopt;
}

inline const shell::Outcome::Bytes* bytes_of(const shell::Outcome& outcome) { return outcome.bytes(); }
