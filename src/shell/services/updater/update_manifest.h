// The release server's update manifest:
//   {"version", "notes", "pub_date", "platforms": {"linux-x86_64": {"url", "signature"}}}
// "signature" holds the text of the package's minisign signature file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "files/failure.h"
#include "manifest/config.h"

namespace shell {

struct UpdatePackage {
  std::string url;        // an https address
  std::string signature;  // minisign signature text
};

struct UpdateManifest {
  std::string version;
  manifest::SemanticVersion semver;
  std::string notes;
  std::optional<std::string> pub_date;
  std::optional<UpdatePackage> package;  // this system's entry, absent when the release has none
};

// The platforms key of the running system, e.g. "linux-x86_64".
std::string current_platform();

app_lib::Result<UpdateManifest> parse_update_manifest(std::string_view json, const std::string& platform);

// Whether the signed trusted comment names exactly `version` ("version:1.11.0 file:..."), so that an
// older signed package cannot be served under a newer version.
bool trusted_comment_binds_version(std::string_view comment, std::string_view version);

}  // namespace shell
