// Reading a service call's arguments, with a clear text for each that is missing or ill-typed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "shell/service.h"

namespace shell {

// The member `name` of `object` as a string, or the error text.
std::variant<std::string, Outcome> text_argument(const Json& object, const char* name);

// The member `name` of `object` as a boolean; `fallback` when it is absent or null, and an error
// then when there is no fallback.
std::variant<bool, Outcome> flag_argument(const Json& object, const char* name, std::optional<bool> fallback);

// The member `name` of `object` as a whole number from 0 up; none when it is absent or null.
std::variant<std::optional<uint64_t>, Outcome> count_argument(const Json& object, const char* name);

// The member `name` of `object` as an object; an empty object when it is absent or null.
std::variant<Json, Outcome> object_argument(const Json& object, const char* name);

}  // namespace shell
