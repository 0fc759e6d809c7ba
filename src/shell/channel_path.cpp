#include "shell/channel_path.h"

#include <glib.h>

namespace shell {

namespace {
constexpr std::string_view kFileUri = "file://";
}

bool is_uri_form(const std::string& text) { return text.starts_with(kFileUri); }

std::string to_channel_path(const std::string& path) {
  // A text that would read as the URI form (a relative "file://..." name) takes that form too.
  if (g_utf8_validate(path.data(), gssize(path.size()), nullptr) && !is_uri_form(path)) return path;
  // Only "/" is left bare among reserved characters, so a byte 0xFF becomes "%FF" and a space
  // becomes "%20".
  g_autofree char* escaped = g_uri_escape_bytes(reinterpret_cast<const guint8*>(path.data()), path.size(), "/");
  return std::string(kFileUri) + escaped;
}

std::optional<std::string> from_channel_path(const std::string& text) {
  if (!is_uri_form(text)) return text;
  const std::string escaped = text.substr(kFileUri.size());
  GBytes* bytes = g_uri_unescape_bytes(escaped.c_str(), gssize(escaped.size()), nullptr, nullptr);
  if (!bytes) return std::nullopt;
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string path(data ? data : "", size);
  g_bytes_unref(bytes);
  // A decoded "%00" could not be part of a Linux file name, and it would cut the path short in C
  // calls, so it is refused.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::string display_form(const std::string& name) {
  g_autofree char* valid = g_utf8_make_valid(name.data(), gssize(name.size()));
  return valid;
}

}  // namespace shell
