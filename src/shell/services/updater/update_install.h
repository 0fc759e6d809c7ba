// Installing a downloaded release: the package is a tarball of one self-contained release folder
// that holds bin/varlo-viewer and its core library (layout in installed_release.h).
#pragma once

#include <optional>
#include <string>

#include "files/failure.h"
#include "shell/services/installed_release.h"
#include "shell/services/updater/minisign.h"

namespace shell {

struct InstallRequest {
  std::string package_path;
  minisign::PublicKey key;
  minisign::Signature signature;
  std::string version;  // the release's version, part of its folder name
  std::string install_root;
};

// Verifies the package's signature, unpacks it beside the installed releases, checks that it holds
// the program and makes it the current release. Answers the new release's program path; on any
// failure the current release and its files are left as they were.
app_lib::Result<std::string> install_package(const InstallRequest& request);

}  // namespace shell
