// The update service: "plugin:updater|check" and "plugin:updater|download_and_install".
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "shell/service.h"

namespace shell {

struct UpdaterSettings {
  std::string endpoint;         // https address of the update manifest; empty: not configured
  std::string pubkey;           // minisign public key, base64 of its two-line file; empty: not configured
  std::string extra_ca_file;    // PEM authorities trusted beside the system's (test builds), or empty
  std::string current_version;  // only a semantically newer release is offered or installed
  std::string platform;         // the manifest's platforms key for this system
  std::string install_root;     // where releases are installed
};

// How the text of a check's or install's failure begins when no endpoint or key is configured (its
// code is then NotConfigured, which the page tells apart from other failures).
inline constexpr const char* kUpdatesNotConfigured = "updates are not configured";

// The application's update settings and version, the build's extra authorities; releases go
// under the user's data folder. Needs the running shell's context.
UpdaterSettings built_in_updater_settings();

struct UpdaterHooks {
  // Download progress: ("updater-progress", {"event": "Started"|"Progress"|"Finished", "data": {...}}).
  std::function<void(const std::string& event, const nlohmann::json& payload)> progress;
  // A release was installed; its program is the one to start again.
  std::function<void(const std::string& program)> installed;
};

// The built-in settings, progress sent to the page, a restart starting the installed release.
void register_updater_service(ServiceTable& table);
// The same with given settings and hooks (tests).
void register_updater_service_with(ServiceTable& table, UpdaterSettings settings, UpdaterHooks hooks);

// The program of the release installed during this run, when one was: a restart starts it.
std::optional<std::string> installed_program_path();

}  // namespace shell
