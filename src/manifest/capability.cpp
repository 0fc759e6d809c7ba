/*
 * Resolves capabilities into an access policy by expanding each named permission through the
 * catalogues down to leaf permissions and recording a grant under every command those leaves allow
 * or deny. Sets expand recursively: an unqualified member stays in its set's catalogue, while a
 * qualified one moves to the catalogue it names. Path values given on a named permission become
 * one numbered scope that every command it grants shares. A leaf's own scope values are added to a
 * per-service global scope instead. main_window_capability supplies the one capability that
 * build_access_policy resolves.
 */
#include "manifest/capability.h"

#include <stdexcept>

namespace manifest {

namespace {

// sizeof counts the terminating NUL, so sizeof kCorePrefix - 1 is the 5 characters of "core:".
const char kCorePrefix[] = "core:";

// Builds one path value in the {"path": pattern} shape that PathScope holds.
nlohmann::json path_value(const char* pattern) { return {{"path", pattern}}; }

// "core:window:default" -> {"core:window", "default"}; the identifier follows the last ":".
std::pair<std::string, std::string> split_reference(const std::string& reference) {
  // rfind keeps a catalogue key that itself holds a colon whole: "fs:allow-read-file" gives {"fs",
  // "allow-read-file"}. A reference with no colon throws instead of guessing a catalogue.
  const auto colon = reference.rfind(':');
  if (colon == std::string::npos) throw std::invalid_argument("unqualified permission: " + reference);
  return {reference.substr(0, colon), reference.substr(colon + 1)};
}

// Service name of a catalogue: a core module without its "core:", a plugin as it stands.
std::string service_of(const std::string& catalogue_key) {
  // rfind(prefix, 0) only tests for the prefix at the start: "core:window" gives "window", and
  // "fs" stays "fs". The bare "core" catalogue holds only a default set, so no leaf permission
  // ever comes from it.
  return catalogue_key.rfind(kCorePrefix, 0) == 0 ? catalogue_key.substr(sizeof kCorePrefix - 1) : catalogue_key;
}

// entry points into the catalogue map, so the map must outlive the resolved list; the list is used
// only inside resolve_access_policy.
struct ResolvedPermission {
  std::string catalogue_key;
  const PermissionEntry* entry;
};

// Appends every leaf permission reachable from catalogue_key:identifier to out, in member order.
void expand(const CatalogueMap& catalogues, const std::string& catalogue_key, const std::string& identifier,
            std::vector<ResolvedPermission>& out, int depth = 0) {
  const std::string reference = catalogue_key + ":" + identifier;
  // The top call has depth 0, so this throws once more than 16 sets are nested. It also stops a
  // set that includes itself, directly or through others, from recursing without end.
  if (depth > 16) throw std::invalid_argument("permission sets nest too deep at " + reference);
  const auto catalogue = catalogues.find(catalogue_key);
  if (catalogue == catalogues.end()) throw std::invalid_argument("unknown catalogue in " + reference);
  const PermissionCatalogue& c = catalogue->second;

  const PermissionSetEntry* set = nullptr;
  if (identifier == "default" && c.default_set) set = &*c.default_set;
  // A set actually named "default" in sets is checked second, so it overrides default_set.
  if (const auto found = c.sets.find(identifier); found != c.sets.end()) set = &found->second;
  if (set) {
    for (const std::string& member : set->members) {
      // An unqualified member such as fs's "deny-default" resolves in the same catalogue; a
      // qualified one such as "core:window:default" is split and resolved where it points.
      if (member.find(':') == std::string::npos) {
        expand(catalogues, catalogue_key, member, out, depth + 1);
      } else {
        const auto [key, id] = split_reference(member);
        expand(catalogues, key, id, out, depth + 1);
      }
    }
    // An identifier found as a set is never also looked up as a permission.
    return;
  }
  const auto permission = c.permissions.find(identifier);
  if (permission == c.permissions.end()) throw std::invalid_argument("unknown permission " + reference);
  out.push_back({catalogue_key, &permission->second});
}

// A missing list adds nothing.
void append(std::vector<nlohmann::json>& to, const std::optional<std::vector<nlohmann::json>>& values) {
  if (values) to.insert(to.end(), values->begin(), values->end());
}

}  // namespace

// The capability is local and matches only the window labelled "main", which is WindowConfig's
// default label. Each fs entry that carries values gets its own scope id in list order: read-file
// 1, read-dir 2, write-file 3, mkdir 4, exists 5. Entries with no values get none.
Capability main_window_capability() {
  // Reading, listing and testing anywhere, and also below the cache directory: it lies under
  // ~/.cache, whose leading "." no wildcard matches. Writing and creating folders: only below it.
  const auto anywhere = std::vector{path_value("**"), path_value("$CACHE/**")};
  const auto cache_only = std::vector{path_value("$CACHE/**")};
  return Capability{true,
                    {"main"},
                    {},
                    {
                        {"core:default", {}, {}},
                        {"core:window:default", {}, {}},
                        {"core:window:allow-is-fullscreen", {}, {}},
                        {"core:window:allow-set-fullscreen", {}, {}},
                        {"dialog:default", {}, {}},
                        {"process:default", {}, {}},
                        {"updater:default", {}, {}},
                        {"fs:allow-read-file", anywhere, {}},
                        {"fs:allow-read-dir", anywhere, {}},
                        {"fs:allow-write-file", cache_only, {}},
                        {"fs:allow-mkdir", cache_only, {}},
                        {"fs:allow-exists", anywhere, {}},
                    }};
}

AccessPolicy resolve_access_policy(const CatalogueMap& catalogues, const std::vector<Capability>& capabilities) {
  AccessPolicy policy;
  // Ids start at 1 and keep counting across all capabilities, so every scope in the policy has its
  // own key.
  uint64_t next_scope_id = 1;
  for (const Capability& capability : capabilities) {
    // There is one grant per capability, and it is copied into each command's list. Only scope_id
    // changes between named permissions.
    CommandGrant grant;
    grant.context.local = capability.local;
    for (const std::string& w : capability.windows) grant.windows.emplace_back(w);
    for (const std::string& w : capability.webviews) grant.webviews.emplace_back(w);

    for (const CapabilityPermission& named : capability.permissions) {
      // The reset stops a permission without path values from inheriting the previous permission's
      // scope id through the reused grant.
      grant.scope_id.reset();
      if (!named.allow.empty() || !named.deny.empty()) {
        grant.scope_id = next_scope_id++;
        policy.scopes[*grant.scope_id] = PathScope{named.allow, named.deny};
      }
      std::vector<ResolvedPermission> resolved;
      const auto [key, identifier] = split_reference(named.reference);
      expand(catalogues, key, identifier, resolved);
      for (const ResolvedPermission& p : resolved) {
        const std::string service = service_of(p.catalogue_key);
        // "core:window" and "is_fullscreen" give the key "plugin:window|is_fullscreen"; "fs" and
        // "read_file" give "plugin:fs|read_file".
        const std::string command_prefix = "plugin:" + service + "|";
        for (const std::string& command : p.entry->allowed_commands)
          policy.allowed[command_prefix + command].push_back(grant);
        for (const std::string& command : p.entry->denied_commands)
          policy.denied[command_prefix + command].push_back(grant);
        // Leaf scopes, such as fs's scope-* permissions, widen the whole service's scope rather
        // than this grant's numbered scope.
        if (p.entry->allowed_scope || p.entry->denied_scope) {
          PathScope& global = policy.global_scopes[service];
          append(global.allow, p.entry->allowed_scope);
          append(global.deny, p.entry->denied_scope);
        }
      }
    }
  }
  return policy;
}

}  // namespace manifest
