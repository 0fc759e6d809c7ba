#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app_lib {

// Decodes the "%XX" escapes of a file URL's path. Malformed escapes and "+" stay as they are.
// Fails when the bytes hold a NUL (no path can hold one); any other byte is kept, as a Linux file
// name may hold it.
std::optional<std::string> percent_decode(std::string_view text);

// Renders a text between double quotes with '"' and '\' escaped and control characters as \n, \t,
// \r or \u{XX}.
std::string quote_text(std::string_view text);

}  // namespace app_lib
