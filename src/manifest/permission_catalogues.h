// The permission catalogues of the shell's core modules and services: every permission, permission
// set and default set they declare. The access policy is resolved from them (capability.h); no call
// is checked against them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace manifest {

struct PermissionEntry {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> allowed_commands;
  std::vector<std::string> denied_commands;
  std::optional<std::vector<nlohmann::json>> allowed_scope;  // objects {"path": pattern}
  std::optional<std::vector<nlohmann::json>> denied_scope;
  std::optional<std::vector<std::string>> platforms;
  std::optional<uint64_t> version;
};

struct PermissionSetEntry {
  std::string identifier;
  std::string description;
  // Bare identifiers of the same catalogue, or "catalogue:identifier" for another catalogue.
  std::vector<std::string> members;
};

struct PermissionCatalogue {
  std::optional<PermissionSetEntry> default_set;
  std::optional<nlohmann::json> global_scope_schema;
  std::map<std::string, PermissionEntry> permissions;  // by identifier
  std::map<std::string, PermissionSetEntry> sets;      // by identifier
};

using CatalogueMap = std::map<std::string, PermissionCatalogue>;  // by catalogue key

// The version query of the application-information service.
inline constexpr const char* kShellVersionCommand = "shell_version";

CatalogueMap build_permission_catalogues();

}  // namespace manifest
