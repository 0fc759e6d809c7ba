/*
 * Serves update checks and installs through one Updater per registration. configured_key validates
 * the settings and caches the running version, and find_update fetches the manifest and keeps a
 * release only when it is newer and has a package for this platform. fetch_and_install checks the
 * signature's key id and trusted comment, downloads into a temporary file under the install root
 * and reports progress through the hooks. install then runs install_package on a work queue and
 * hands the new program to the installed hook. The installing_ flag refuses overlapping installs
 * and is cleared whenever the wrapped respond runs.
 */
#include "shell/services/updater/updater.h"

#include <fcntl.h>
#include <unistd.h>

#include <glib.h>

#include "build_settings.h"
#include "files/descriptor.h"
#include "manifest/context.h"
#include "shell/services/updater/minisign.h"
#include "shell/services/updater/update_fetch.h"
#include "shell/services/updater/update_install.h"
#include "shell/services/updater/update_manifest.h"
#include "shell/shell.h"
#include "shell/work_queue.h"

namespace shell {

namespace {

constexpr const char* kProgressEvent = "updater-progress";

// Holds the program of the release installed during this run; written only when an install
// succeeds and read through installed_program_path.
std::optional<std::string>& installed_program() {
  static std::optional<std::string> program;  // main thread only
  return program;
}

// The answer the page gets for a newer release; a missing pub_date becomes JSON null.
Json update_record(const UpdateManifest& update) {
  return Json{{"version", update.version},
              {"notes", update.notes},
              {"pub_date", update.pub_date ? Json(*update.pub_date) : Json(nullptr)}};
}

// The downloaded package file: deleted once it has been installed or refused (at the latest when
// the last user lets go of it).
struct PackageFile {
  std::string path;
  app_lib::UniqueFd fd;
  // Closes before unlinking and clears the path, so a second call, such as the destructor's after
  // an explicit discard, does nothing.
  void discard() {
    fd.reset();
    if (!path.empty()) ::unlink(path.c_str());
    path.clear();
  }
  // The package is shared by the download callbacks and the install job, so the file goes when the
  // last holder lets go, even on paths that never call discard.
  ~PackageFile() { discard(); }
};

class Updater : public std::enable_shared_from_this<Updater> {
 public:
  Updater(UpdaterSettings settings, UpdaterHooks hooks) : settings_(std::move(settings)), hooks_(std::move(hooks)) {}

  // Only reports: it neither downloads nor touches installing_, and it answers null when there is
  // no newer release.
  void check(const Request& request) {
    const app_lib::Result<minisign::PublicKey> key = configured_key();
    if (!key) return request.respond(Outcome::fail(key.error()));
    find_update([respond = request.respond](app_lib::Result<std::optional<UpdateManifest>> update) {
      if (!update) return respond(Outcome::fail(update.error()));
      respond(Outcome::ok(*update ? update_record(**update) : Json(nullptr)));
    });
  }

  void download_and_install(const Request& request) {
    const app_lib::Result<minisign::PublicKey> key = configured_key();
    if (!key) return request.respond(Outcome::fail(key.error()));
    // A second request during an install fails at once rather than waiting for the first.
    if (installing_) return request.respond(Outcome::fail("an update is already being installed"));
    installing_ = true;
    // Every path below answers through this wrapper, so the flag is reset however the request
    // ends; holding self keeps the Updater alive until then.
    Respond respond = [self = shared_from_this(), respond = request.respond](Outcome outcome) {
      self->installing_ = false;
      respond(std::move(outcome));
    };
    find_update(
        [self = shared_from_this(), key = *key, respond](app_lib::Result<std::optional<UpdateManifest>> update) {
          if (!update) return respond(Outcome::fail(update.error()));
          if (!*update) return respond(Outcome::fail("there is no newer version to install"));
          self->fetch_and_install(std::move(**update), key, respond);
        });
  }

 private:
  // The public key that packages are checked with, or why updates cannot run with these settings.
  app_lib::Result<minisign::PublicKey> configured_key() {
    const auto not_configured = [](const std::string& why) {
      // For example "updates are not configured: no update endpoint", with the NotConfigured code.
      return app_lib::Failure{app_lib::FailureCode::NotConfigured, std::string(kUpdatesNotConfigured) + ": " + why};
    };
    if (settings_.endpoint.empty()) return not_configured("no update endpoint");
    if (settings_.pubkey.empty()) return not_configured("no update public key");
    app_lib::Result<minisign::PublicKey> key = minisign::parse_public_key_setting(settings_.pubkey);
    if (!key) return not_configured(key.error().text);
    // Parsed once and cached; find_update dereferences current_, so both public entry points call
    // configured_key first.
    if (!current_) current_ = manifest::parse_semantic_version(settings_.current_version);
    if (!current_)
      return app_lib::failure("the running version is not a semantic version: " + settings_.current_version);
    return key;
  }

  // The manifest's release when it is newer than the running one and has a package for this system.
  void find_update(std::function<void(app_lib::Result<std::optional<UpdateManifest>>)> found) {
    http().fetch_text(settings_.endpoint,
                      [self = shared_from_this(), found = std::move(found)](app_lib::Result<std::string> body) {
                        if (!body) return found(body.error());
                        auto update = parse_update_manifest(*body, self->settings_.platform);
                        if (!update) return found(update.error());
                        // compare_versions at or below zero means the same or an older release:
                        // running 1.10.0 with a manifest of 1.10.0 gives no update.
                        if (!update->package || manifest::compare_versions(update->semver, *self->current_) <= 0)
                          return found(std::optional<UpdateManifest>());
                        found(std::optional<UpdateManifest>(std::move(*update)));
                      });
  }

  void fetch_and_install(UpdateManifest update, const minisign::PublicKey& key, const Respond& respond) {
    auto signature = minisign::parse_signature(update.package->signature);
    if (!signature) return respond(Outcome::fail(signature.error()));
    // Refused before anything is downloaded; the signature itself is checked once the file is here.
    if (signature->key_id != key.key_id) return respond(Outcome::fail("the package was signed with another key"));
    // Ties the signed comment to the manifest's version, so an older signed package cannot be
    // offered as this version.
    if (!trusted_comment_binds_version(signature->trusted_comment, update.version))
      return respond(Outcome::fail("the package's signature is not for version " + update.version));

    auto package = std::make_shared<PackageFile>();
    // The download goes inside install_root (owner-only), beside the installed releases;
    // g_mkstemp_full replaces XXXXXX and opens the file 0600.
    if (g_mkdir_with_parents(settings_.install_root.c_str(), 0700) == 0) {
      std::string name = settings_.install_root + "/.download-XXXXXX";
      package->fd.reset(g_mkstemp_full(name.data(), O_RDWR | O_CLOEXEC, 0600));
      // The path is recorded only after the file exists, so discard never unlinks a name it did
      // not create.
      if (package->fd) package->path = name;
    }
    if (!package->fd) return respond(Outcome::fail("cannot create the download file in " + settings_.install_root));

    InstallRequest install{package->path, key, *signature, update.version, settings_.install_root};
    auto self = shared_from_this();
    http().download(update.package->url, package->fd.get(),
                    DownloadHandlers{
                        [self](std::optional<uint64_t> length) {
                          Json data = Json::object();
                          // contentLength is left out when the server gives no length.
                          if (length) data["contentLength"] = *length;
                          self->progress({{"event", "Started"}, {"data", data}});
                        },
                        [self](size_t chunk) {
                          self->progress({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
                        },
                        [self, package, install, respond](app_lib::Done failure) {
                          if (failure) {
                            package->discard();
                            return respond(Outcome::fail(*failure));
                          }
                          self->progress({{"event", "Finished"}});
                          self->install(install, package, respond);
                        },
                    });
  }

  // Verification, unpacking and the switch run off the main thread.
  void install(const InstallRequest& install, const std::shared_ptr<PackageFile>& package, const Respond& respond) {
    installs().post(
        [install, package]() {
          const app_lib::Result<std::string> program = install_package(install);
          package->discard();
          return program ? Outcome::ok(*program) : Outcome::fail(program.error());
        },
        [self = shared_from_this(), respond](Outcome outcome) {
          if (outcome.failure()) return respond(std::move(outcome));
          // The worker's success value is the new program's path as a JSON string; the page itself
          // is answered with null.
          installed_program() = outcome.value()->get<std::string>();
          if (self->hooks_.installed) self->hooks_.installed(*installed_program());
          respond(Outcome::ok(nullptr));
        });
  }

  void progress(const Json& payload) {
    if (hooks_.progress) hooks_.progress(kProgressEvent, payload);
  }

  UpdateHttp& http() {
    // Built at first use with the extra authorities file, so constructing an Updater does no
    // network setup.
    if (!http_) http_ = std::make_unique<UpdateHttp>(settings_.extra_ca_file);
    return *http_;
  }

  WorkQueue& installs() {
    // Created at the first install only.
    if (!installs_) installs_ = std::make_unique<WorkQueue>("update-install");
    return *installs_;
  }

  UpdaterSettings settings_;
  UpdaterHooks hooks_;
  std::optional<manifest::SemanticVersion> current_;
  std::unique_ptr<UpdateHttp> http_;
  std::unique_ptr<WorkQueue> installs_;
  bool installing_ = false;
};

Handler not_supported(const std::string& key) {
  return [key](const Request& request) {
    // The separate download and install calls answer a failure that points to the combined call.
    request.respond(Outcome::fail(key + " is not supported: use plugin:updater|download_and_install"));
  };
}

// `updater` gives the service; the built-in one is made at the first call, once the context exists.
void install_handlers(ServiceTable& table, const std::function<std::shared_ptr<Updater>()>& updater) {
  // updater() runs on each request, so the built-in service is created at the first call rather
  // than at registration.
  table.handlers["plugin:updater|check"] = [updater](const Request& request) { updater()->check(request); };
  table.handlers["plugin:updater|download_and_install"] = [updater](const Request& request) {
    updater()->download_and_install(request);
  };
  for (const char* key : {"plugin:updater|download", "plugin:updater|install"})
    table.handlers[key] = not_supported(key);
}

}  // namespace

UpdaterSettings built_in_updater_settings() {
  const manifest::ApplicationContext& app = context();
  UpdaterSettings settings;
  if (auto entry = app.config.plugins.find("updater"); entry != app.config.plugins.end()) {
    // Only the first entry of "endpoints" is used, and only when it is a string; without an
    // "updater" plugin entry both endpoint and pubkey stay empty and configured_key reports
    // NotConfigured.
    const auto& endpoints = entry->second.value("endpoints", nlohmann::ordered_json::array());
    if (!endpoints.empty() && endpoints[0].is_string()) settings.endpoint = endpoints[0].get<std::string>();
    settings.pubkey = entry->second.value("pubkey", "");
  }
  settings.extra_ca_file = build_settings::kUpdateCaFile;
  settings.current_version = app.package.version.to_string();
  settings.platform = current_platform();
  settings.install_root = default_install_root();
  return settings;
}

void register_updater_service(ServiceTable& table) {
  // A shared holder, so every copy of the handlers' lambda sees the one lazily created Updater.
  auto updater = std::make_shared<std::shared_ptr<Updater>>();
  install_handlers(table, [updater] {
    if (!*updater)
      *updater = std::make_shared<Updater>(
          built_in_updater_settings(),
          UpdaterHooks{[](const std::string& event, const Json& payload) { emit_event(event, payload); },
                       [](const std::string& program) { set_restart_program(program); }});
    return *updater;
  });
}

void register_updater_service_with(ServiceTable& table, UpdaterSettings settings, UpdaterHooks hooks) {
  // Created immediately, since the given settings need no shell context.
  auto updater = std::make_shared<Updater>(std::move(settings), std::move(hooks));
  install_handlers(table, [updater] { return updater; });
}

std::optional<std::string> installed_program_path() { return installed_program(); }

}  // namespace shell
