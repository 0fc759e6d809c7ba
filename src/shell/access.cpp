/*
 * Turns the resolved access policy into the checks for page calls and file-system paths. Command
 * grants are matched by window and webview labels, and any matching deny grant refuses the call.
 * The path scopes of the policy are compiled once, at construction, into allow and deny pattern
 * lists, with "$CACHE" resolved against the prepared cache directory. decide_path prepares the
 * path, then gathers the file-system global scope plus the scopes named by the call's grants. It
 * refuses when any deny pattern matches, and otherwise allows on a scope's allow pattern or on a
 * path the user picked or dropped at run time. That runtime list is the only state that changes
 * after construction, and runtime_mutex_ guards it.
 */
#include "shell/access.h"

#include <sys/stat.h>

#include <glib.h>

#include "shell/path_preparation.h"

namespace shell {

namespace {

constexpr std::string_view kCacheVariable = "$CACHE";
constexpr const char* kFsService = "fs";

bool grant_matches(const manifest::CommandGrant& grant, const std::string& window_label,
                   const std::string& webview_label, bool local) {
  // A call that is not local, or a grant whose context is not local, never matches. Otherwise one
  // matching webview pattern or one matching window pattern is enough.
  if (!local || !grant.context.local) return false;
  for (const manifest::LabelPattern& pattern : grant.webviews)
    if (pattern.matches(webview_label)) return true;
  for (const manifest::LabelPattern& pattern : grant.windows)
    if (pattern.matches(window_label)) return true;
  return false;
}

std::vector<const manifest::CommandGrant*> matching(const manifest::GrantTable& table, const std::string& key,
                                                    const std::string& window_label, const std::string& webview_label,
                                                    bool local) {
  std::vector<const manifest::CommandGrant*> found;
  const auto entry = table.find(key);
  // A key with no grants yields an empty list, which callers read as a refusal.
  if (entry == table.end()) return found;
  for (const manifest::CommandGrant& grant : entry->second)
    if (grant_matches(grant, window_label, webview_label, local)) found.push_back(&grant);
  return found;
}

bool any_matches(const std::vector<PathPattern>& patterns, const std::string& path) {
  for (const PathPattern& pattern : patterns)
    if (pattern.matches(path)) return true;
  return false;
}

}  // namespace

AccessChecker::AccessChecker(manifest::AccessPolicy policy)
    : AccessChecker(std::move(policy), g_get_user_cache_dir()) {}

AccessChecker::AccessChecker(manifest::AccessPolicy policy, const std::string& cache_dir) : policy_(std::move(policy)) {
  // Judged paths are canonical, so the cache directory is too (it may not exist yet).
  cache_dir_ = prepare_path(cache_dir).value_or(cache_dir);
  for (const auto& [id, scope] : policy_.scopes) scopes_.emplace(id, compile(scope));
  if (const auto global = policy_.global_scopes.find(kFsService); global != policy_.global_scopes.end())
    fs_global_ = compile(global->second);
}

std::optional<PathPattern> AccessChecker::compile_value(const nlohmann::json& value) const {
  // A value that is not an object with a string "path" yields no pattern, so such an entry is
  // dropped from deny lists as well as allow lists.
  if (!value.is_object() || !value.contains("path") || !value["path"].is_string()) return std::nullopt;
  const std::string text = value["path"].get<std::string>();
  if (text.rfind(kCacheVariable, 0) == 0) {
    const std::string_view rest = std::string_view(text).substr(kCacheVariable.size());
    if (!rest.empty() && rest.front() != '/') return std::nullopt;  // "$CACHEX" names no folder
    return PathPattern(cache_dir_, rest);
  }
  // Other folder variables are not granted to this program: such a value allows nothing.
  if (text.rfind('$', 0) == 0) return std::nullopt;
  return PathPattern("", text);
}

AccessChecker::CompiledScope AccessChecker::compile(const manifest::PathScope& scope) const {
  CompiledScope compiled;
  for (const nlohmann::json& value : scope.allow)
    if (auto pattern = compile_value(value)) compiled.allow.push_back(std::move(*pattern));
  for (const nlohmann::json& value : scope.deny)
    if (auto pattern = compile_value(value)) compiled.deny.push_back(std::move(*pattern));
  return compiled;
}

std::vector<const manifest::CommandGrant*> AccessChecker::matching_grants(const std::string& key,
                                                                          const std::string& window_label,
                                                                          const std::string& webview_label,
                                                                          bool local) const {
  // One matching deny grant refuses the call, even when allow grants match too.
  if (!matching(policy_.denied, key, window_label, webview_label, local).empty()) return {};
  return matching(policy_.allowed, key, window_label, webview_label, local);
}

PathDecision AccessChecker::decide_path(const std::string& path,
                                        const std::vector<const manifest::CommandGrant*>& grants) const {
  PathDecision refused{std::nullopt, "forbidden path: " + path};
  const std::optional<std::string> prepared = prepare_path(path);
  if (!prepared) return refused;

  // The file-system global scope always takes part. A grant whose scope_id is missing from scopes_
  // adds nothing.
  std::vector<const CompiledScope*> scopes = {&fs_global_};
  for (const manifest::CommandGrant* grant : grants) {
    if (!grant->scope_id) continue;
    if (const auto scope = scopes_.find(*grant->scope_id); scope != scopes_.end()) scopes.push_back(&scope->second);
  }
  // Deny patterns are checked across every gathered scope before any allow. A deny in one scope
  // therefore overrides an allow in another, and it also blocks paths allowed at run time.
  for (const CompiledScope* scope : scopes)
    if (any_matches(scope->deny, *prepared)) return refused;
  bool allowed = false;
  for (const CompiledScope* scope : scopes) allowed = allowed || any_matches(scope->allow, *prepared);
  if (!allowed) {
    // The runtime list is consulted only when no scope allows the path, so the lock is taken only
    // then.
    std::lock_guard lock(runtime_mutex_);
    allowed = any_matches(runtime_allowed_, *prepared);
  }
  if (!allowed) return refused;
  return PathDecision{prepared, std::nullopt};
}

void AccessChecker::allow_runtime(const std::string& path, const char* below) {
  const std::optional<std::string> prepared = prepare_path(path);
  if (!prepared) return;
  std::lock_guard lock(runtime_mutex_);
  // The bare pattern allows the path itself. With `below`, a second pattern carrying that suffix
  // covers the entries under it.
  runtime_allowed_.emplace_back(*prepared, "");
  if (below) runtime_allowed_.emplace_back(*prepared, below);
}

void AccessChecker::allow_picked_file(const std::string& path) { allow_runtime(path, nullptr); }

void AccessChecker::allow_picked_folder(const std::string& path) { allow_runtime(path, "*"); }

void AccessChecker::allow_dropped(const std::string& path) {
  struct stat st;
  // A failed stat counts as a file, so only the path itself is allowed.
  const bool folder = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  allow_runtime(path, folder ? "**" : nullptr);
}

}  // namespace shell
