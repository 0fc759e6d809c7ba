// Fixtures for the update tests, made at test time: folders, signing keys and signatures made with
// the minisign tool, release tarballs, and a certificate authority with a server certificate.
#pragma once

#include <ftw.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <glib.h>

#include "shell/services/installed_release.h"

namespace update_fixtures {

inline int remove_entry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

// A fresh folder, removed with everything in it.
struct TempDir {
  std::string path;
  TempDir() {
    gchar* made = g_dir_make_tmp("varlo-update-XXXXXX", nullptr);
    if (!made) throw std::runtime_error("cannot make a temporary folder");
    path = made;
    g_free(made);
  }
  ~TempDir() { nftw(path.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// Runs a program (no shell) and answers its standard output; throws when it fails.
inline std::string run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  bool ok =
      g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status, &error);
  std::string output = out ? out : "";
  std::string why = error ? error->message : (err ? err : "");
  g_free(out);
  g_free(err);
  if (error) g_error_free(error);
  if (!ok || !g_spawn_check_wait_status(status, nullptr)) throw std::runtime_error(args[0] + " failed: " + why);
  return output;
}

inline std::string read_file(const std::string& path) {
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) throw std::runtime_error("cannot read " + path);
  std::string text(contents, length);
  g_free(contents);
  return text;
}

inline void write_file(const std::string& path, const std::string& contents, int mode = 0644) {
  if (!g_file_set_contents(path.c_str(), contents.data(), static_cast<gssize>(contents.size()), nullptr))
    throw std::runtime_error("cannot write " + path);
  ::chmod(path.c_str(), mode);
}

inline std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

// A minisign key pair without a password in `dir`; `setting` is the public key file in base64,
// the form the program is built with.
struct SigningKey {
  std::string public_file, secret_file, setting;
};

inline SigningKey make_signing_key(const std::string& dir, const std::string& name) {
  SigningKey key{dir + "/" + name + ".pub", dir + "/" + name + ".key", {}};
  run({"minisign", "-G", "-W", "-f", "-p", key.public_file, "-s", key.secret_file});
  key.setting = base64(read_file(key.public_file));
  return key;
}

// The text of a minisign signature of `file` ("ED" form, or "Ed" when `legacy`).
inline std::string sign(const SigningKey& key, const std::string& file, const std::string& trusted_comment,
                        bool legacy = false) {
  std::string signature_file = file + ".minisig";
  std::vector<std::string> args = {"minisign", "-S",           "-s", key.secret_file, "-m", file,
                                   "-x",       signature_file, "-t", trusted_comment};
  if (legacy) args.push_back("-l");
  run(args);
  return read_file(signature_file);
}

// dir/<name>.tar.gz: a release tarball of one folder holding bin/varlo-viewer (a script printing
// the version), or `program` in place of that path when given, its libraries (unless
// `with_libraries` is false) and `payload` bytes that do not compress (so that a download comes
// in many pieces).
inline std::string make_release(const std::string& dir, const std::string& name, const std::string& version,
                                const std::string& program = "bin/varlo-viewer", size_t payload = 200000,
                                bool with_libraries = true) {
  std::string top = "varlo-viewer-" + version;
  std::string tree = dir + "/" + name + ".tree";
  std::string file = tree + "/" + top + "/" + program;
  gchar* folder = g_path_get_dirname(file.c_str());
  g_mkdir_with_parents(folder, 0755);
  g_free(folder);
  write_file(file, "#!/bin/sh\necho " + version + "\n", 0755);
  if (with_libraries) {
    const std::string release_folder = tree + "/" + top + "/";
    for (const char* library : shell::kLibrariesInRelease) {
      std::string path = release_folder + library;
      gchar* library_folder = g_path_get_dirname(path.c_str());
      g_mkdir_with_parents(library_folder, 0755);
      g_free(library_folder);
      write_file(path, "a library");
    }
  }
  GRand* random = g_rand_new_with_seed(7);
  std::string bytes(payload, '\0');
  for (char& b : bytes) b = static_cast<char>(g_rand_int(random));
  g_rand_free(random);
  write_file(tree + "/" + top + "/payload.bin", bytes);
  std::string tarball = dir + "/" + name + ".tar.gz";
  run({"tar", "-czf", tarball, "-C", tree, top});
  return tarball;
}

// ca.pem, server.pem and server.key for 127.0.0.1 in `dir`.
inline void make_certificate(const std::string& dir) {
  run({std::string(VARLO_SOURCE_DIR) + "/scripts/make-test-certificate.sh", dir});
}

// Every entry below `root` (links by their target, files by a digest of their contents), to tell
// whether an install changed anything.
inline std::map<std::string, std::string> snapshot(const std::string& root) {
  static std::map<std::string, std::string>* current = nullptr;
  static size_t prefix = 0;
  std::map<std::string, std::string> entries;
  current = &entries;
  prefix = root.size();
  nftw(
      root.c_str(),
      [](const char* path, const struct stat* info, int, struct FTW*) {
        std::string name = std::string(path).substr(prefix);
        if (S_ISLNK(info->st_mode)) {
          gchar* target = g_file_read_link(path, nullptr);
          (*current)[name] = std::string("-> ") + (target ? target : "");
          g_free(target);
        } else if (S_ISREG(info->st_mode)) {
          std::string contents = read_file(path);
          gchar* digest = g_compute_checksum_for_data(
              G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(contents.data()), contents.size());
          (*current)[name] = std::string("file ") + digest;
          g_free(digest);
        } else {
          (*current)[name] = "folder";
        }
        return 0;
      },
      16, FTW_PHYS);
  return entries;
}

}  // namespace update_fixtures
