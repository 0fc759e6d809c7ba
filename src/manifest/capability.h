// The main window's capability and its resolution through the permission catalogues into an
// access policy (build_access_policy in access_policy.h is that resolution).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "manifest/access_policy.h"
#include "manifest/permission_catalogues.h"

namespace manifest {

// One permission named by a capability: "catalogue:identifier" (a permission, a set or "default"),
// with path values of its own that become one scope shared by every command it grants.
struct CapabilityPermission {
  std::string reference;
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct Capability {
  bool local = true;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::vector<CapabilityPermission> permissions;
};

Capability main_window_capability();

// Throws std::invalid_argument for a reference that names nothing in the catalogues.
AccessPolicy resolve_access_policy(const CatalogueMap& catalogues, const std::vector<Capability>& capabilities);

}  // namespace manifest
