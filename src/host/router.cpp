/*
 * Handles the page's six native commands. route_command checks the name, parses the argument text
 * once into CommandArgs, and decodes each argument into either a value or a failure that names the
 * key and the command. It then answers at once or posts the work to one of two work queues. Any
 * decoding failure rejects the call before work is queued, and paths are turned from the channel's
 * form into bytes on the way in and back on the way out.
 */
#include "host/router.h"

#include <limits>

#include "files/hidden.h"
#include "files/picture_library.h"
#include "host/debug_log.h"
#include "host/open_documents.h"
#include "shell/channel_path.h"
#include "shell/work_queue.h"

namespace app_lib {

namespace {
using nlohmann::json;

// E.g. key "path" and command "is_hidden" give "invalid args `path` for command `is_hidden`:
// command is_hidden missing required key path".
shell::Outcome missing_key(const char* key, const char* command) {
  return shell::Outcome::fail(std::string("invalid args `") + key + "` for command `" + command + "`: command " +
                              command + " missing required key " + key);
}

shell::Outcome ill_typed(const char* key, const char* command, const char* expected) {
  return shell::Outcome::fail(std::string("invalid args `") + key + "` for command `" + command +
                              "`: invalid type, expected " + expected);
}

// Answers null both when the arguments were not a JSON object and when the key is absent, so
// decoders report both as a missing key.
const json* member(const CommandArgs& args, const char* key) {
  if (!args.object.is_object()) return nullptr;
  auto it = args.object.find(key);
  return it == args.object.end() ? nullptr : &*it;
}

// Only a JSON integer from 0 to 255 passes; floats such as 1.0, negatives, booleans and strings
// all fail.
bool fits_byte(const json& v) {
  if (v.is_number_unsigned()) return v.get<uint64_t>() <= 255;
  if (v.is_number_integer()) return v.get<int64_t>() >= 0 && v.get<int64_t>() <= 255;
  return false;
}

// Rotations decode and encode whole pictures, the hidden-flag test reads folders: both stay off the
// main thread so the window never freezes, each in the order asked.
shell::WorkQueue& rotation_queue() {
  static shell::WorkQueue queue("varlo-rotate");
  return queue;
}

shell::WorkQueue& hidden_queue() {
  static shell::WorkQueue queue("varlo-hidden");
  return queue;
}

// `work` answers JSON text; a failure on the worker (an exception) reaches the page as an error,
// not as a null answer.
void answer_later(shell::WorkQueue& queue, shell::CommandMessage& message, std::function<std::string()> work) {
  // The work runs on the queue's thread and its text becomes the outcome; the second callback then
  // settles the call, with reject on a failure or resolve with the text, or with "null" when the
  // outcome carries no value.
  queue.post([work = std::move(work)] { return shell::Outcome::ok(work()); },
             [resolve = message.resolve, reject = message.reject](const shell::Outcome& outcome) {
               if (const app_lib::Failure* failure = outcome.failure())
                 reject(*failure);
               else
                 resolve(outcome.value() ? outcome.value()->get<std::string>() : "null");
             });
}
}  // namespace

CommandArgs parse_command_args(std::string_view json_text) {
  CommandArgs args;
  std::string current_key;
  bool in_bytes = false;
  std::vector<uint8_t> bytes;
  // The callback gets each parse event with its depth: depth 1 is the top object's keys and
  // members, and depth 2 is the elements of a top-level array.
  json::parser_callback_t collect = [&](int depth, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::key:
        if (depth == 1) current_key = parsed.get<std::string>();
        return true;
      case json::parse_event_t::array_start:
        if (depth == 1 && current_key == "jpegData") {
          in_bytes = true;
          bytes.clear();
          args.jpeg_ill_typed = false;
        }
        return true;
      case json::parse_event_t::array_end:
        if (depth == 1 && in_bytes) {
          in_bytes = false;
          args.jpeg_bytes = std::move(bytes);
          bytes = {};
        }
        return true;
      case json::parse_event_t::value:
        // Each element of the collecting array becomes a byte or sets the ill-typed flag;
        // returning false keeps it out of the tree, so a well-formed byte array is left empty in
        // object.
        if (in_bytes && depth == 2) {
          if (fits_byte(parsed))
            bytes.push_back(static_cast<uint8_t>(parsed.get<int64_t>()));
          else
            args.jpeg_ill_typed = true;
          return false;  // never stored as a node
        }
        return true;
      default: return true;
    }
  };
  try {
    args.object = json::parse(json_text.begin(), json_text.end(), collect);
    // Only an object sets parsed; an array or scalar at the top level leaves it false, and every
    // member lookup then fails.
    args.parsed = args.object.is_object();
    // Anything left inside the array (nested arrays or objects) makes it ill-typed.
    if (auto it = args.object.find("jpegData"); args.parsed && it != args.object.end()) {
      // A "jpegData" that is not an array drops any bytes collected, so decode_jpeg_bytes reports
      // it as ill-typed.
      if (!it->is_array())
        args.jpeg_bytes.reset();
      else if (!it->empty())
        args.jpeg_ill_typed = true;
    }
  } catch (const json::exception&) {
    // Malformed JSON resets everything, so parsed is false and every decoder answers a missing
    // key.
    args = CommandArgs{};
  }
  return args;
}

shell::Argument<std::string> decode_text(const CommandArgs& args, const char* key, const char* command) {
  const json* v = member(args, key);
  if (!v) return missing_key(key, command);
  if (!v->is_string()) return ill_typed(key, command, "a string");
  return v->get<std::string>();
}

shell::Argument<std::string> decode_path(const CommandArgs& args, const char* key, const char* command) {
  auto text = decode_text(args, key, command);
  if (get_if<shell::Outcome>(&text)) return text;
  // A text that from_channel_path cannot turn into bytes is rejected, with that text quoted in the
  // message.
  std::optional<std::string> path = shell::from_channel_path(get<std::string>(text));
  if (!path)
    return shell::Outcome::fail(std::string("invalid args `") + key + "` for command `" + command +
                                "`: not a path: " + get<std::string>(text));
  return *path;
}

shell::Argument<int32_t> decode_i32(const CommandArgs& args, const char* key, const char* command) {
  const json* v = member(args, key);
  if (!v) return missing_key(key, command);
  constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  // Integers in the int32 range pass whether stored as unsigned or signed; 4294967296,
  // -2147483649, floats such as 90.0 and strings all fail.
  if (v->is_number_unsigned() && v->get<uint64_t>() <= static_cast<uint64_t>(hi)) return v->get<int32_t>();
  if (v->is_number_integer() && !v->is_number_unsigned() && v->get<int64_t>() >= lo && v->get<int64_t>() <= hi)
    return static_cast<int32_t>(v->get<int64_t>());
  return ill_typed(key, command, "a 32-bit signed integer");
}

shell::Argument<std::vector<std::string>> decode_texts(const CommandArgs& args, const char* key, const char* command) {
  const json* v = member(args, key);
  if (!v) return missing_key(key, command);
  // A single non-string element, or a value that is not an array, rejects the whole argument;
  // nothing partial is answered.
  bool ok = v->is_array();
  std::vector<std::string> out;
  if (ok)
    for (const json& e : *v) {
      if (!e.is_string()) {
        ok = false;
        break;
      }
      out.push_back(e.get<std::string>());
    }
  if (!ok) return ill_typed(key, command, "an array of strings");
  return out;
}

shell::Argument<std::vector<uint8_t>> decode_jpeg_bytes(const CommandArgs& args, const char* command) {
  const char* key = "jpegData";
  if (!member(args, key)) return missing_key(key, command);
  // A key that is present but is not a clean byte array (see parse_command_args) is reported as
  // ill-typed, not as missing.
  if (!args.jpeg_bytes || args.jpeg_ill_typed) return ill_typed(key, command, "an array of integers from 0 to 255");
  return *args.jpeg_bytes;
}

std::vector<std::string> get_hidden_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> hidden;
  for (const std::string& path : paths) {
    // Answered as the page named them; a text that names no path is not hidden.
    const std::optional<std::string> bytes = shell::from_channel_path(path);
    // Each text is converted and tested in turn, and the page's own text, not the bytes, goes into
    // the answer.
    if (bytes && is_hidden(*bytes)) hidden.push_back(path);
  }
  return hidden;
}

namespace {
// Paths in an answer take the channel's form.
RotateResult for_the_page(RotateResult result) {
  if (result.new_path) result.new_path = shell::to_channel_path(*result.new_path);
  return result;
}
}  // namespace

bool route_command(shell::CommandMessage& message) {
  static const char* const kCommands[] = {"is_hidden",        "log_debug",        "rotate_image",
                                          "get_pending_file", "get_hidden_paths", "rotate_heic_to_jpeg"};
  const std::string& name = message.name;
  bool known = false;
  // Unknown names answer false before any argument is parsed.
  for (const char* command : kCommands) known = known || name == command;
  if (!known) return false;

  CommandArgs args = parse_command_args(message.args_json);
  const char* command = name.c_str();
  using shell::Outcome;
  using std::get, std::get_if;
  // Rejects with the failure's text and still answers true, because the command was recognised
  // even though its arguments were not.
  auto reject = [&](const Outcome& failure) {
    message.reject(*failure.failure());
    return true;
  };

  if (name == "is_hidden") {
    auto path = decode_path(args, "path", command);
    if (auto* failure = get_if<Outcome>(&path)) return reject(*failure);
    answer_later(hidden_queue(), message, [path = get<std::string>(path)] { return json(is_hidden(path)).dump(); });
  } else if (name == "log_debug") {
    auto text = decode_text(args, "message", command);
    if (auto* failure = get_if<Outcome>(&text)) return reject(*failure);
    log_debug(get<std::string>(text));
    // Answered at once on the calling thread; the result of the log write is ignored.
    message.resolve("null");
  } else if (name == "rotate_image") {
    auto path = decode_path(args, "path", command);
    if (auto* failure = get_if<Outcome>(&path)) return reject(*failure);
    auto degrees = decode_i32(args, "degrees", command);
    if (auto* failure = get_if<Outcome>(&degrees)) return reject(*failure);
    // Both arguments are checked before anything is queued, and the result's new path goes back in
    // the channel's form.
    answer_later(rotation_queue(), message, [path = get<std::string>(path), degrees = get<int32_t>(degrees)] {
      return to_json(for_the_page(picture_functions().rotate_image(path, degrees)));
    });
  } else if (name == "get_pending_file") {
    auto pending = get_pending_file();
    // Answered at once, as a JSON string in the channel's form or as "null"; taking empties the
    // pending file, so a second call answers "null".
    message.resolve(pending ? json(shell::to_channel_path(*pending)).dump() : "null");
  } else if (name == "get_hidden_paths") {
    auto paths = decode_texts(args, "paths", command);
    if (auto* failure = get_if<Outcome>(&paths)) return reject(*failure);
    answer_later(hidden_queue(), message, [paths = get<std::vector<std::string>>(std::move(paths))] {
      return json(get_hidden_paths(paths)).dump();
    });
  } else {  // rotate_heic_to_jpeg
    auto path = decode_path(args, "path", command);
    if (auto* failure = get_if<Outcome>(&path)) return reject(*failure);
    auto degrees = decode_i32(args, "degrees", command);
    if (auto* failure = get_if<Outcome>(&degrees)) return reject(*failure);
    auto bytes = decode_jpeg_bytes(args, command);
    if (auto* failure = get_if<Outcome>(&bytes)) return reject(*failure);
    answer_later(rotation_queue(), message,
                 [path = get<std::string>(path), degrees = get<int32_t>(degrees),
                  bytes = get<std::vector<uint8_t>>(std::move(bytes))] {
                   return to_json(for_the_page(picture_functions().rotate_heic_to_jpeg(path, degrees, bytes)));
                 });
  }
  return true;
}

}  // namespace app_lib
