// The access checker: decides which page calls reach a shell service, and on which paths the
// file-system service may act. Shared by the whole application and read from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "manifest/access_policy.h"
#include "shell/path_pattern.h"

namespace shell {

// The outcome of a path check: the prepared path to act on, or the refusal text.
struct PathDecision {
  std::optional<std::string> path;
  std::optional<std::string> error;
};

class AccessChecker {
 public:
  // `cache_dir` is what "$CACHE" in a scope stands for (the user's cache directory by default).
  explicit AccessChecker(manifest::AccessPolicy policy);
  AccessChecker(manifest::AccessPolicy policy, const std::string& cache_dir);

  // The grants of `key` that allow this call, in stored order; empty when the call is refused.
  // A remote grant matches no call: the checker is not told the calling page's address.
  std::vector<const manifest::CommandGrant*> matching_grants(const std::string& key, const std::string& window_label,
                                                             const std::string& webview_label, bool local) const;

  // The prepared path when the file-system service may act on `path` for a call with these grants,
  // else the refusal "forbidden path: " + path.
  PathDecision decide_path(const std::string& path, const std::vector<const manifest::CommandGrant*>& grants) const;

  // Paths the user chose: allowed for every file-system call, matched as written.
  void allow_picked_file(const std::string& path);
  void allow_picked_folder(const std::string& path);  // the folder and the entries directly in it
  void allow_dropped(const std::string& path);        // a file, or a folder and everything below it

 private:
  struct CompiledScope {
    std::vector<PathPattern> allow;
    std::vector<PathPattern> deny;
  };

  CompiledScope compile(const manifest::PathScope& scope) const;
  std::optional<PathPattern> compile_value(const nlohmann::json& value) const;
  void allow_runtime(const std::string& path, const char* below);

  manifest::AccessPolicy policy_;
  std::string cache_dir_;
  std::map<uint64_t, CompiledScope> scopes_;
  CompiledScope fs_global_;

  mutable std::mutex runtime_mutex_;
  std::vector<PathPattern> runtime_allowed_;
};

}  // namespace shell
