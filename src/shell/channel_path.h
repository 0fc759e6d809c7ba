// Paths as they cross the command channel. JSON text holds only UTF-8, while a Linux file name may
// hold any byte but NUL: a path that is valid UTF-8 crosses as it is, any other as its file:// URI
// (every byte other than letters, digits, "-._~" and "/" percent-encoded), which names it
// losslessly; so does a text that begins with "file://" itself (a relative name), so that the two
// forms never meet.
#pragma once

#include <optional>
#include <string>

namespace shell {

// The form in which the native side hands `path` to the page.
std::string to_channel_path(const std::string& path);

// The bytes of a path that the page sent: a file:// URI decoded, any other text as it is. nullopt
// for a URI with a malformed escape or one that decodes to a NUL.
std::optional<std::string> from_channel_path(const std::string& text);

// True when `text` is the URI form.
bool is_uri_form(const std::string& text);

// A name for showing: valid UTF-8 as it is, otherwise with U+FFFD in place of each invalid byte.
std::string display_form(const std::string& name);

}  // namespace shell
