/*
 * Maps the page's folder names to real paths and answers them through the service table. The
 * handler reads the "directory" argument, asks standard_folder, and responds with either the path
 * or a failure that names the unknown folder.
 */
#include "shell/services/path.h"

#include <glib.h>

#include "shell/services/arguments.h"

namespace shell {

namespace {

// A user folder from the XDG settings, else the conventional folder in the home folder.
std::string user_folder(GUserDirectory which, const char* fallback) {
  // An XDG setting that is absent or empty falls back to the home folder, so "desktop" with no
  // setting gives <home>/Desktop.
  if (const gchar* configured = g_get_user_special_dir(which); configured && *configured) return configured;
  return std::string(g_get_home_dir()) + "/" + fallback;
}

}  // namespace

std::optional<std::string> standard_folder(const std::string& name) {
  if (name == "home") return std::string(g_get_home_dir());
  if (name == "desktop") return user_folder(G_USER_DIRECTORY_DESKTOP, "Desktop");
  if (name == "document") return user_folder(G_USER_DIRECTORY_DOCUMENTS, "Documents");
  if (name == "picture") return user_folder(G_USER_DIRECTORY_PICTURES, "Pictures");
  if (name == "download") return user_folder(G_USER_DIRECTORY_DOWNLOAD, "Downloads");
  if (name == "cache") return std::string(g_get_user_cache_dir());
  return std::nullopt;
}

void register_path_service(ServiceTable& table) {
  table.handlers["plugin:path|resolve_directory"] = [](const Request& request) {
    auto name = text_argument(request.args, "directory");
    // When text_argument yields an Outcome instead of text, that failure is the answer and no
    // lookup happens.
    if (auto* error = std::get_if<Outcome>(&name)) return request.respond(std::move(*error));
    const std::optional<std::string> folder = standard_folder(std::get<std::string>(name));
    if (!folder) return request.respond(Outcome::fail("unknown directory: " + std::get<std::string>(name)));
    request.respond(Outcome::ok(*folder));
  };
}

}  // namespace shell
