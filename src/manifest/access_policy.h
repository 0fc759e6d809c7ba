// The access policy: which shell service commands the page may call, and the path scopes of the
// file-system commands. Made once from tables fixed when the program is built; read-only then.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "manifest/permission_catalogues.h"

// GLib's own name for the type, declared here so that the header needs no GLib.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
typedef struct _GPatternSpec GPatternSpec;

namespace manifest {

// A glob over window or web-view labels, compiled once when the policy is made.
class LabelPattern {
 public:
  explicit LabelPattern(std::string text);
  const std::string& text() const { return text_; }
  bool matches(const std::string& label) const;
  bool operator==(const LabelPattern& other) const { return text_ == other.text_; }

 private:
  std::string text_;
  std::shared_ptr<GPatternSpec> compiled_;
};

// Where the calling page must come from: the app's own documents, or a remote address.
struct ExecutionContext {
  bool local = true;
  std::string remote_pattern;  // the address pattern of a remote context, else empty
  bool operator==(const ExecutionContext&) const = default;
};

struct CommandGrant {
  ExecutionContext context;
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  std::optional<uint64_t> scope_id;  // a key of the scope table
  bool operator==(const CommandGrant&) const = default;
};

// Path rules; each value is an object {"path": pattern}.
struct PathScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
  bool operator==(const PathScope&) const = default;
};

using GrantTable = std::map<std::string, std::vector<CommandGrant>>;  // by command key

struct AccessPolicy {
  GrantTable allowed;
  GrantTable denied;
  std::map<uint64_t, PathScope> scopes;
  std::map<std::string, PathScope> global_scopes;  // by service name
  bool check_own_commands = false;
  bool operator==(const AccessPolicy&) const = default;
};

// The policy granted to the main window: its capability resolved through the catalogues.
AccessPolicy build_access_policy(const CatalogueMap& catalogues = build_permission_catalogues());

}  // namespace manifest
