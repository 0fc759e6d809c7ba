// The configuration fixed when the program is built: identity, the one window, security, build,
// bundle and plugin settings, and the package information.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace manifest {

struct SemanticVersion {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string pre_release;
  std::string build;
  std::string to_string() const;
  auto operator<=>(const SemanticVersion&) const = default;
};

// Parses "MAJOR.MINOR.PATCH[-pre][+build]" with numeric parts without leading zeros.
std::optional<SemanticVersion> parse_semantic_version(const std::string& text);
// Semantic-version precedence: the build part is ignored, a pre-release sorts before its release.
int compare_versions(const SemanticVersion& a, const SemanticVersion& b);

struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string url = "index.html";
  std::string title = "Varlo Viewer";
  int width = 800, height = 600;
  bool maximized = true;
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool decorations = true;
  bool hidden_title = false;
  bool visible = true;
  bool focus = true, focusable = true;
  bool center = false;
  bool fullscreen = false;
  bool transparent = false;
  bool shadow = true;
  bool drag_drop_enabled = true;
  bool zoom_hotkeys_enabled = false;
  bool incognito = false;
  bool accept_first_mouse = false;
  bool allow_link_preview = true;
  bool javascript_disabled = false;
};

struct SecurityConfig {
  std::optional<std::string> content_security_policy;
  std::optional<std::string> dev_content_security_policy;
  bool freeze_prototype = false;
  bool asset_protocol_enabled = false;
  std::vector<std::string> asset_protocol_scope;
  std::string pattern = "plain";
};

struct BuildConfig {
  std::string dev_url;  // parsed address of the development server
  std::string frontend_dist = "../dist";
};

struct BundleConfig {
  bool active = true;
  std::vector<std::string> icons;
  std::optional<std::string> publisher, copyright;
  std::string minimum_system_version = "10.13";
};

struct ConfigRecord {
  std::string product_name, version, identifier;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  BuildConfig build;
  BundleConfig bundle;
  std::map<std::string, nlohmann::ordered_json> plugins;
};

struct PackageInfo {
  std::string name;
  SemanticVersion version;
  std::string authors, description, crate_name;
};

// Fails (nullopt) only if one of its fixed texts does not parse.
std::optional<ConfigRecord> build_config_record();
std::optional<PackageInfo> build_package_info();

}  // namespace manifest
