/*
 * Parses the release server's JSON manifest into an UpdateManifest, keeping only the entry for the
 * platform it is given, and checks that a signature's trusted comment names a given version.
 * Parsing fails on a non-object, a missing or invalid version, a missing platforms object, or an
 * incomplete or non-https entry. A platform that is not listed is not a failure: the manifest
 * comes back without a package.
 */
#include "shell/services/updater/update_manifest.h"

#include <nlohmann/json.hpp>

namespace shell {

namespace {
// Answers a pointer into `object` only when the member exists and holds a string, so a
// number-valued "version" counts as absent.
const nlohmann::json* string_member(const nlohmann::json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string() ? &*it : nullptr;
}
}  // namespace

std::string current_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

app_lib::Result<UpdateManifest> parse_update_manifest(std::string_view json, const std::string& platform) {
  // Parsed without exceptions: malformed text gives a discarded value, refused together with any
  // non-object root.
  auto root = nlohmann::json::parse(json, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    return app_lib::failure("the update manifest is not a JSON object");
  }
  UpdateManifest manifest;
  const auto* version = string_member(root, "version");
  std::optional<manifest::SemanticVersion> semver;
  if (version) semver = manifest::parse_semantic_version(version->get<std::string>());
  if (!semver) {
    return app_lib::failure("the update manifest has no valid version");
  }
  manifest.version = version->get<std::string>();
  manifest.semver = *semver;
  if (const auto* notes = string_member(root, "notes")) manifest.notes = notes->get<std::string>();
  if (const auto* date = string_member(root, "pub_date")) manifest.pub_date = date->get<std::string>();

  auto platforms = root.find("platforms");
  if (platforms == root.end() || !platforms->is_object()) {
    return app_lib::failure("the update manifest has no platforms");
  }
  auto entry = platforms->find(platform);
  // Returned without a package, so the caller sees no update for this system rather than an error.
  if (entry == platforms->end()) return manifest;
  const auto* url = entry->is_object() ? string_member(*entry, "url") : nullptr;
  const auto* signature = entry->is_object() ? string_member(*entry, "signature") : nullptr;
  if (!url || !signature) {
    return app_lib::failure("the update manifest's " + platform + " entry needs a url and a signature");
  }
  if (!url->get<std::string>().starts_with("https://")) {
    return app_lib::failure("the update package address is not https");
  }
  manifest.package = UpdatePackage{url->get<std::string>(), signature->get<std::string>()};
  return manifest;
}

bool trusted_comment_binds_version(std::string_view comment, std::string_view version) {
  constexpr std::string_view kKey = "version:";
  while (!comment.empty()) {
    size_t start = comment.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    comment.remove_prefix(start);
    size_t end = comment.find_first_of(" \t");
    std::string_view token = comment.substr(0, end);
    // The first "version:" token decides: "file:a version:1.11.0" binds "1.11.0", while
    // "version:1.11" does not bind "1.11.0"; a comment with no such token, or an empty one, binds
    // nothing.
    if (token.starts_with(kKey)) return token.substr(kKey.size()) == version;
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end);
  }
  return false;
}

}  // namespace shell
