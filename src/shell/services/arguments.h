// Reading a call's arguments, with a clear text for each that is missing or ill-typed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "shell/service.h"

namespace shell {

// What every decoder of call arguments answers: the value, or the failure to answer with.
template <class T>
using Argument = std::variant<T, Outcome>;

// The member `name` of `object` as a string.
Argument<std::string> text_argument(const Json& object, const char* name);

// The member `name` of `object` as a boolean; `fallback` when it is absent or null, and an error
// then when there is no fallback.
Argument<bool> flag_argument(const Json& object, const char* name, std::optional<bool> fallback);

// The member `name` of `object` as a whole number from 0 up; none when it is absent or null.
Argument<std::optional<uint64_t>> count_argument(const Json& object, const char* name);

// The member `name` of `object` as an object; an empty object when it is absent or null.
Argument<Json> object_argument(const Json& object, const char* name);

}  // namespace shell
