// Installing a downloaded release: the package is a tarball of one self-contained release folder
// that holds bin/varlo-viewer. Releases live under the install root (the user's data folder):
//   <root>/releases/<version>-<unique>/   one folder per installed release
//   <root>/current -> releases/<...>       the release in use, switched by one rename
#pragma once

#include <optional>
#include <string>

#include "shell/services/updater/minisign.h"

namespace shell {

struct InstallRequest {
  std::string package_path;
  minisign::PublicKey key;
  minisign::Signature signature;
  std::string version;       // the release's version, part of its folder name
  std::string install_root;
};

// g_get_user_data_dir()/varlo-viewer
std::string default_install_root();

// Verifies the package's signature, unpacks it beside the installed releases, checks that it holds
// the program and makes it the current release. Answers the new release's program path; on any
// failure the current release and its files are left as they were and `error` says why.
std::optional<std::string> install_package(const InstallRequest& request, std::string& error);

// The program of the current installed release when its version is newer than `running`, so that
// a launch of an older copy (the desktop entry's) hands over to what the self-update installed.
std::optional<std::string> newer_installed_program(const std::string& install_root, const std::string& running);

}  // namespace shell
