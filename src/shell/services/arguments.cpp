/*
 * Decodes typed members of a call's JSON arguments into either a value or a failure Outcome whose
 * message names the member. member treats a non-object, an absent member and a JSON null alike as
 * missing. Each decoder chooses what missing means: an error for text, the fallback or an error
 * for flags, no count, and an empty object.
 */
#include "shell/services/arguments.h"

namespace shell {

namespace {
const Json* member(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  // A null member counts as absent, so {"x": null} reads like {}.
  return found == object.end() || found->is_null() ? nullptr : &*found;
}
}  // namespace

Argument<std::string> text_argument(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (!value) return Outcome::fail(std::string("missing argument \"") + name + "\"");
  if (!value->is_string()) return Outcome::fail(std::string("argument \"") + name + "\" must be a string");
  return value->get<std::string>();
}

Argument<bool> flag_argument(const Json& object, const char* name, std::optional<bool> fallback) {
  const Json* value = member(object, name);
  if (!value && fallback) return *fallback;
  if (!value) return Outcome::fail(std::string("missing argument \"") + name + "\"");
  if (!value->is_boolean()) return Outcome::fail(std::string("argument \"") + name + "\" must be true or false");
  return value->get<bool>();
}

Argument<std::optional<uint64_t>> count_argument(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (!value) return std::optional<uint64_t>();
  // 2.0 is a count as much as 2 is: the page's numbers are all doubles.
  if (value->is_number_unsigned()) return std::optional<uint64_t>(value->get<uint64_t>());
  // Catches non-negative values held as signed integers. A negative one falls through to the
  // failure.
  if (value->is_number_integer() && value->get<int64_t>() >= 0) return std::optional<uint64_t>(value->get<int64_t>());
  if (value->is_number_float()) {
    const double number = value->get<double>();
    // 9007199254740992 is 2^53, up to which a double holds every whole number exactly. The round
    // trip through uint64_t rejects fractions: 2.0 gives 2, 2.5 and -1.0 fail.
    if (number >= 0 && number <= 9007199254740992.0 && number == double(uint64_t(number)))
      return std::optional<uint64_t>(uint64_t(number));
  }
  return Outcome::fail(std::string("argument \"") + name + "\" must be a whole number from 0 up");
}

Argument<Json> object_argument(const Json& object, const char* name) {
  const Json* value = member(object, name);
  // With no member, the caller reads every option from an empty object and gets its defaults.
  if (!value) return Json::object();
  if (!value->is_object()) return Outcome::fail(std::string("argument \"") + name + "\" must be an object");
  return *value;
}

}  // namespace shell
