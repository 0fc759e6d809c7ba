// A temporary folder tree for the access and file-system tests: a home folder whose cache folder
// lies under ".cache", ordinary and hidden folders, and links of every kind.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <fstream>

class TempTree {
 public:
  TempTree() {
    g_autofree char* made = g_dir_make_tmp("varlo-access-XXXXXX", nullptr);
    g_autofree char* real = realpath(made, nullptr);
    root_ = real;
  }
  ~TempTree() {
    std::error_code error;
    std::filesystem::remove_all(root_, error);
    if (error) g_printerr("could not remove %s: %s\n", root_.c_str(), error.message().c_str());
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  std::string at(const std::string& relative) const { return root_ + "/" + relative; }

  void folder(const std::string& relative) const { g_mkdir_with_parents(at(relative).c_str(), 0755); }
  void file(const std::string& relative, const std::string& contents = "x") const {
    const std::string path = at(relative);
    g_autofree char* parent = g_path_get_dirname(path.c_str());
    g_mkdir_with_parents(parent, 0755);
    std::ofstream(path, std::ios::binary) << contents;
  }
  void link(const std::string& relative, const std::string& target) const {
    if (symlink(target.c_str(), at(relative).c_str()) != 0) g_printerr("symlink %s failed\n", relative.c_str());
  }

 private:
  std::string root_;
};
