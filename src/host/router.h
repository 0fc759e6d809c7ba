// The command router: the six native commands of the page, their argument decoding and answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/application.h"
#include "shell/services/arguments.h"

namespace app_lib {

// The argument object of one call. "jpegData" is collected straight into bytes while parsing, so a
// picture of several megabytes never becomes millions of JSON nodes.
struct CommandArgs {
  nlohmann::json object;
  std::optional<std::vector<uint8_t>> jpeg_bytes;  // "jpegData" when it was an array of bytes
  bool jpeg_ill_typed = false;                     // "jpegData" was an array holding something else
  bool parsed = false;                             // the text was a JSON object
};

CommandArgs parse_command_args(std::string_view json_text);

// Each decoder answers the value, or a failure whose text names the key and the command.
shell::Argument<std::string> decode_text(const CommandArgs& args, const char* key, const char* command);
// A path in the channel's form (shell/channel_path.h), answered as its bytes.
shell::Argument<std::string> decode_path(const CommandArgs& args, const char* key, const char* command);
shell::Argument<int32_t> decode_i32(const CommandArgs& args, const char* key, const char* command);
shell::Argument<std::vector<std::string>> decode_texts(const CommandArgs& args, const char* key, const char* command);
shell::Argument<std::vector<uint8_t>> decode_jpeg_bytes(const CommandArgs& args, const char* command);

// The hidden paths among `paths` (in the channel's form), in their order, each tested once.
std::vector<std::string> get_hidden_paths(const std::vector<std::string>& paths);

// The router installed as the shell's command handler: false when `name` is none of the six.
bool route_command(shell::CommandMessage& message);

}  // namespace app_lib
