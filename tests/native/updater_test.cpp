/*
 * Tests the updater service end to end against a local HTTPS server: a check call compares the
 * manifest's version with the running one, and a download-and-install call fetches a signed
 * tarball, verifies it and repoints the install root's current link. Keys, the certificate and the
 * tarballs are built once per process through fixtures(), while SetUp gives each test a fresh
 * TestServer and an install root holding a running 1.10.0 release. Calls go through the service
 * table's handlers, and finish_call spins the default GLib main context until the respond callback
 * stores an Outcome. Progress events and the installed program path come back through the
 * UpdaterHooks lambdas into events_ and installed_, which the assertions read afterwards.
 */
#include "shell/services/updater/updater.h"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <optional>

#include "shell/services/updater/update_manifest.h"
#include "test_names.h"
#include "update_fixtures.h"

namespace {

using namespace update_fixtures;
using shell::Json;
using shell::Outcome;

// How the test server sends a reply.
enum class Delivery { Whole, Chunked, Truncated };

// One fixed answer for a path; status is not used for Truncated delivery, because send_truncated
// always writes its own 200 status line.
struct Reply {
  guint status = 200;
  std::string body;
  Delivery delivery = Delivery::Whole;
};

// An HTTPS server on 127.0.0.1 with a certificate from the test authority, answering fixed replies
// by path (404 for any other path).
class TestServer {
 public:
  // Loads server.pem and server.key from the certificate folder, then listens with HTTPS on IPv4
  // loopback at port 0 so the system picks a free port; any failure throws with the GLib error
  // text.
  explicit TestServer(const std::string& certificates) {
    GError* error = nullptr;
    GTlsCertificate* certificate = g_tls_certificate_new_from_files((certificates + "/server.pem").c_str(),
                                                                    (certificates + "/server.key").c_str(), &error);
    if (!certificate) throw std::runtime_error(error->message);
    server_ = soup_server_new("tls-certificate", certificate, nullptr);
    g_object_unref(certificate);
    // A null path registers one handler for every path, with this object as user data, so handle
    // can look the path up in replies_.
    soup_server_add_handler(server_, nullptr, handle, this, nullptr);
    if (!soup_server_listen_local(
            server_, 0, SoupServerListenOptions(SOUP_SERVER_LISTEN_HTTPS | SOUP_SERVER_LISTEN_IPV4_ONLY), &error))
      throw std::runtime_error(error->message);
    GSList* uris = soup_server_get_uris(server_);
    // The port the system chose is read back from the first listening URI; url() builds every
    // address from it.
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  // Stops listening before the last reference to the server is dropped.
  ~TestServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
  }

  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  // Replaces any reply already registered for the path, which is how MissingOnServer turns the
  // package path into a 404 after serve_release set it.
  void reply(const std::string& path, Reply reply) { replies_[path] = std::move(reply); }

 private:
  // Runs synchronously for each request: an exact path match picks the reply, an unknown path gets
  // 404, and the body is copied into the message so the Reply may change later.
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<TestServer*>(data);
    auto found = self->replies_.find(path);
    if (found == self->replies_.end()) return soup_server_message_set_status(message, 404, nullptr);
    const Reply& reply = found->second;
    // A truncated reply bypasses the normal response and writes raw bytes on the stolen
    // connection.
    if (reply.delivery == Delivery::Truncated) return send_truncated(message, reply.body);
    soup_server_message_set_status(message, reply.status, nullptr);
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    // Chunked encoding means no Content-Length is sent; the body goes out in 16384-byte pieces, so
    // a 40000-byte body is sent as 16384, 16384 and 7232.
    if (reply.delivery == Delivery::Chunked) {
      soup_message_headers_set_encoding(soup_server_message_get_response_headers(message), SOUP_ENCODING_CHUNKED);
      for (size_t at = 0; at < reply.body.size(); at += 16384)
        soup_message_body_append(body, SOUP_MEMORY_COPY, reply.body.data() + at,
                                 std::min<size_t>(16384, reply.body.size() - at));
      // Marks the end of the chunked body so the final empty chunk is sent.
      soup_message_body_complete(body);
    } else {
      // Sent whole, libsoup announces the length, which the install test expects to see as
      // contentLength in the Started event.
      soup_message_body_append(body, SOUP_MEMORY_COPY, reply.body.data(), reply.body.size());
    }
  }

  // Announces the whole length, sends half of the body and hangs up.
  static void send_truncated(SoupServerMessage* message, const std::string& body) {
    // Stealing the connection takes the stream away from libsoup, so the test writes the HTTP
    // response itself and owns the stream, hence the unref below.
    GIOStream* stream = soup_server_message_steal_connection(message);
    // The header announces the full size but only half follows; for a 1001-byte body it announces
    // 1001 and sends 500 bytes.
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\nConnection: close\r\n\r\n" + body.substr(0, body.size() / 2);
    g_output_stream_write_all(g_io_stream_get_output_stream(stream), head.data(), head.size(), nullptr, nullptr,
                              nullptr);
    // Closing right after the partial body makes the client see the connection end before the
    // announced length.
    g_io_stream_close(stream, nullptr, nullptr);
    g_object_unref(stream);
  }

  SoupServer* server_ = nullptr;
  int port_ = 0;
  // Keyed by exact request path, without host or port.
  std::map<std::string, Reply> replies_;
};

// A port on 127.0.0.1 that nothing listens on.
int closed_port() {
  // Binds a TCP socket to port 0 on loopback so the system assigns a free port, reads that port,
  // then releases everything without ever listening, leaving the port closed.
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* any_port = g_inet_socket_address_new(loopback, 0);
  g_socket_bind(socket, any_port, FALSE, nullptr);
  GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
  int port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  // Dropping the socket's last reference closes it, which frees the port for the ClosedPort case.
  for (gpointer object : {static_cast<gpointer>(bound), static_cast<gpointer>(any_port),
                          static_cast<gpointer>(loopback), static_cast<gpointer>(socket)})
    g_object_unref(object);
  return port;
}

// Keys, certificates and release packages, made once.
struct Fixtures {
  // Declared before certificates because members are initialised in declaration order and
  // certificates is built from dir.path.
  TempDir dir;
  std::string certificates = dir.path + "/certificates";
  SigningKey release_key, stranger_key;
  // Paths of the tarballs built below; not_a_tarball is a plain text file with a tarball's name.
  std::string newer, newer_twin, older, no_program, no_core_library, not_a_tarball;
  Fixtures() {
    // Runs the helper script that writes ca.pem, server.pem and server.key into the certificate
    // folder.
    make_certificate(certificates);
    release_key = make_signing_key(dir.path, "release");
    // A second key pair whose signatures the updater must refuse, since the program is given only
    // release_key.
    stranger_key = make_signing_key(dir.path, "stranger");
    newer = make_release(dir.path, "newer", "1.11.0");
    // Same version as newer but a 1000-byte payload, so its bytes differ and a signature of it
    // belongs to another file.
    newer_twin = make_release(dir.path, "newer-twin", "1.11.0", "bin/varlo-viewer", 1000);
    older = make_release(dir.path, "older", "1.9.0");
    // The program sits at bin/something-else, so the release lacks bin/varlo-viewer.
    no_program = make_release(dir.path, "no-program", "1.11.0", "bin/something-else");
    // with_libraries false leaves out every library in kLibrariesInRelease.
    no_core_library = make_release(dir.path, "no-core-library", "1.11.0", "bin/varlo-viewer", 1000, false);
    not_a_tarball = dir.path + "/not-a-tarball.tar.gz";
    // These bytes are signed in the NotATarball case, so only unpacking can reject them.
    write_file(not_a_tarball, "these bytes are signed but are no archive");
  }
};

// A function-local static is built on first use and shared by every test in the process; its
// TempDir removes all fixtures at exit.
Fixtures& fixtures() {
  static Fixtures made;
  return made;
}

// A manifest with one platform entry; notes and pub_date are fixed because the check test compares
// them verbatim.
std::string manifest_for(const std::string& version, const std::string& url, const std::string& signature,
                         const std::string& platform = "linux-x86_64") {
  Json manifest = {{"version", version},
                   {"notes", "Faster thumbnails"},
                   {"pub_date", "2025-03-01T10:00:00Z"},
                   {"platforms", {{platform, {{"url", url}, {"signature", signature}}}}}};
  return manifest.dump();
}

// The trusted comment a genuine release carries: a version field naming `version`, then a file
// field.
std::string comment_for(const std::string& version) {
  return "version:" + version + " file:varlo-viewer-" + version + "-linux-x86_64.tar.gz";
}

// One update service over a fresh install root that holds a running 1.10.0 release.
class UpdaterTest : public testing::Test {
 protected:
  // Each test gets its own server and install root, so replies and installs never leak between
  // tests.
  void SetUp() override {
    Fixtures& f = fixtures();
    server_ = std::make_unique<TestServer>(f.certificates);
    root_ = install_root_.path + "/varlo-viewer";
    g_mkdir_with_parents((root_ + "/releases/1.10.0-running/bin").c_str(), 0755);
    write_file(root_ + "/releases/1.10.0-running/bin/varlo-viewer", "#!/bin/sh\necho 1.10.0\n", 0755);
    // A relative link target, so current resolves inside the install root wherever that root
    // lives.
    symlink("releases/1.10.0-running", (root_ + "/current").c_str());
    // Endpoint on this test's server, the release key's base64 setting, the test authority as
    // extra CA, running version 1.10.0, the platform and the install root.
    settings_ = {server_->url("/releases/latest.json"),
                 f.release_key.setting,
                 f.certificates + "/ca.pem",
                 "1.10.0",
                 "linux-x86_64",
                 root_};
  }

  // Registers the service with settings_ as they are now, so a test must change settings_ before
  // calling this.
  shell::ServiceTable service() {
    shell::ServiceTable table;
    shell::register_updater_service_with(
        table, settings_,
        shell::UpdaterHooks{[this](const std::string& event, const Json& payload) {
                              // Every event the updater emits must be updater-progress; its
                              // payloads are kept in order for the progress checks.
                              EXPECT_EQ(event, "updater-progress");
                              events_.push_back(payload);
                            },
                            [this](const std::string& program) { installed_ = program; }});
    return table;
  }

  // Shared between the test and the respond closure, which may run after start_call has returned.
  struct PendingCall {
    std::optional<Outcome> answer;
  };

  // Calls the handler with empty object arguments; at() throws for an unknown key, and the answer
  // may be stored immediately or later from the main loop.
  static std::shared_ptr<PendingCall> start_call(shell::ServiceTable& table, const std::string& key) {
    auto pending = std::make_shared<PendingCall>();
    shell::Request request;
    request.key = key;
    request.args = Json::object();
    request.respond = [pending](Outcome outcome) { pending->answer = std::move(outcome); };
    table.handlers.at(key)(std::move(request));
    return pending;
  }

  // Runs the main loop until the call has been answered (30 s at most).
  static Outcome finish_call(const std::shared_ptr<PendingCall>& pending) {
    gint64 deadline = g_get_monotonic_time() + gint64{30} * G_USEC_PER_SEC;
    // A 100 ms repeating timer so that blocking iterations return regularly and the deadline is
    // re-checked even when nothing else fires.
    guint wake = g_timeout_add(
        100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    while (!pending->answer && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    // Removed so the timer does not keep waking later tests.
    g_source_remove(wake);
    // A missing answer becomes a failed Outcome, so the test reports it instead of hanging.
    if (!pending->answer) return Outcome::fail("no answer within 30 s");
    return std::move(*pending->answer);
  }

  static Outcome call(shell::ServiceTable& table, const std::string& key) {
    return finish_call(start_call(table, key));
  }

  void serve_manifest(const std::string& body, guint status = 200) {
    server_->reply("/releases/latest.json", Reply{status, body});
  }

  // The manifest offers `version` with the package at /package.tar.gz.
  void serve_release(const std::string& version, const std::string& package_bytes, const std::string& signature,
                     Delivery delivery = Delivery::Whole) {
    // The manifest points the package at this same server, so the install downloads from
    // /package.tar.gz.
    serve_manifest(manifest_for(version, server_->url("/package.tar.gz"), signature));
    server_->reply("/package.tar.gz", Reply{200, package_bytes, delivery});
  }

  // A fresh folder per test, deleted with its contents at teardown.
  TempDir install_root_;
  std::string root_;
  std::unique_ptr<TestServer> server_;
  shell::UpdaterSettings settings_;
  std::vector<Json> events_;
  // Stays empty unless the install hook fires, which is how a refused install is told apart.
  std::optional<std::string> installed_;
};

// What the check answers.
enum class Setup {
  Normal,
  NoEndpoint,
  NoKey,
  BadKey,
  // Points the endpoint at closed_port(), so the connection is refused.
  ClosedPort,
  // Clears the extra CA file, so the server's certificate can only be checked against the system
  // authorities.
  SystemAuthoritiesOnly,
  // Swaps the host name for localhost while the certificate names only 127.0.0.1.
  OtherHostName,
  PlainHttpEndpoint
};

// Exactly one expectation applies: error set means a failure containing it, otherwise offered set
// means that version, and neither means a null answer.
struct CheckCase {
  const char* name;
  std::string manifest;  // served at the endpoint
  guint status;
  Setup setup;
  const char* offered;  // the version offered, or null
  const char* error;    // a part of the failure text, or null
};
// Lets gtest print a failing case by its name instead of its raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// The cases expect check to succeed with this URL though nothing serves it, so only its form
// matters here.
const std::string kPackageUrl = "https://127.0.0.1:1/package.tar.gz";

// Equal, older, build-suffixed (1.10.0+7) and pre-release-of-running (1.10.0-rc.1) versions all
// expect a null answer, as does a newer version listed only for another platform.
std::vector<CheckCase> check_cases() {
  return {
      {"newer_minor", manifest_for("1.11.0", kPackageUrl, "sig"), 200, Setup::Normal, "1.11.0", nullptr},
      {"newer_patch", manifest_for("1.10.1", kPackageUrl, "sig"), 200, Setup::Normal, "1.10.1", nullptr},
      {"newer_pre_release", manifest_for("1.11.0-beta.1", kPackageUrl, "sig"), 200, Setup::Normal, "1.11.0-beta.1",
       nullptr},
      {"equal", manifest_for("1.10.0", kPackageUrl, "sig"), 200, Setup::Normal, nullptr, nullptr},
      {"older", manifest_for("1.9.0", kPackageUrl, "sig"), 200, Setup::Normal, nullptr, nullptr},
      {"equal_with_build_suffix", manifest_for("1.10.0+7", kPackageUrl, "sig"), 200, Setup::Normal, nullptr, nullptr},
      {"pre_release_of_running", manifest_for("1.10.0-rc.1", kPackageUrl, "sig"), 200, Setup::Normal, nullptr, nullptr},
      {"newer_for_another_system", manifest_for("1.11.0", kPackageUrl, "sig", "darwin-aarch64"), 200, Setup::Normal,
       nullptr, nullptr},
      {"broken_json", R"({"version": "1.11.0", "platforms": )", 200, Setup::Normal, nullptr, "not a JSON object"},
      {"json_array", "[]", 200, Setup::Normal, nullptr, "not a JSON object"},
      {"version_not_semantic", manifest_for("1.11", kPackageUrl, "sig"), 200, Setup::Normal, nullptr,
       "no valid version"},
      {"no_platforms", R"({"version": "1.11.0"})", 200, Setup::Normal, nullptr, "no platforms"},
      {"entry_without_signature", R"({"version": "1.11.0", "platforms": {"linux-x86_64": {"url": "https://x/y"}}})",
       200, Setup::Normal, nullptr, "needs a url and a signature"},
      {"package_over_http", manifest_for("1.11.0", "http://127.0.0.1/package.tar.gz", "sig"), 200, Setup::Normal,
       nullptr, "not https"},
      {"not_found", "", 404, Setup::Normal, nullptr, "HTTP 404"},
      {"server_error", "", 500, Setup::Normal, nullptr, "HTTP 500"},
      {"connection_refused", "", 200, Setup::ClosedPort, nullptr, "cannot reach the update server"},
      {"untrusted_certificate", manifest_for("1.11.0", kPackageUrl, "sig"), 200, Setup::SystemAuthoritiesOnly, nullptr,
       "TLS certificate"},
      {"certificate_for_another_host", manifest_for("1.11.0", kPackageUrl, "sig"), 200, Setup::OtherHostName, nullptr,
       "TLS certificate"},
      {"plain_http_endpoint", "", 200, Setup::PlainHttpEndpoint, nullptr, "not https"},
      {"no_endpoint", "", 200, Setup::NoEndpoint, nullptr, shell::kUpdatesNotConfigured},
      {"no_public_key", "", 200, Setup::NoKey, nullptr, shell::kUpdatesNotConfigured},
      {"malformed_public_key", "", 200, Setup::BadKey, nullptr, shell::kUpdatesNotConfigured},
  };
}

class UpdateCheck : public UpdaterTest, public testing::WithParamInterface<CheckCase> {};

// Serves the case's manifest, bends settings_ by its Setup, then builds the service and calls
// check once.
TEST_P(UpdateCheck, OffersOnlyANewerVersion) {
  const CheckCase& c = GetParam();
  serve_manifest(c.manifest, c.status);
  switch (c.setup) {
    case Setup::Normal: break;
    case Setup::NoEndpoint: settings_.endpoint = ""; break;
    case Setup::NoKey: settings_.pubkey = ""; break;
    // A base64 string the case expects to be refused as a public key.
    case Setup::BadKey: settings_.pubkey = "bm90IGEga2V5"; break;
    case Setup::ClosedPort:
      settings_.endpoint = "https://127.0.0.1:" + std::to_string(closed_port()) + "/releases/latest.json";
      break;
    // Without the extra CA the test authority is unknown, so the TLS check must fail.
    case Setup::SystemAuthoritiesOnly: settings_.extra_ca_file = ""; break;
    case Setup::OtherHostName: {
      // The certificate names 127.0.0.1 only.
      std::string& endpoint = settings_.endpoint;
      endpoint.replace(endpoint.find("127.0.0.1"), 9, "localhost");
      break;
    }
    // An http endpoint on port 1, which the case expects to be refused as not https.
    case Setup::PlainHttpEndpoint: settings_.endpoint = "http://127.0.0.1:1/releases/latest.json"; break;
  }
  auto table = service();
  Outcome outcome = call(table, "plugin:updater|check");
  if (c.error) {
    ASSERT_TRUE(outcome.error);
    EXPECT_NE(outcome.error->find(c.error), std::string::npos) << *outcome.error;
    // The not-configured text must begin the error, not merely appear somewhere in it.
    if (c.error == std::string(shell::kUpdatesNotConfigured)) {
      EXPECT_EQ(outcome.error->find(c.error), 0u);
    }
    return;
  }
  ASSERT_TRUE(outcome.value) << outcome.error.value_or("");
  if (!c.offered) {
    // A null value means the service offers nothing.
    EXPECT_TRUE(outcome.value->is_null()) << outcome.value->dump();
    return;
  }
  EXPECT_EQ((*outcome.value)["version"], c.offered);
  EXPECT_EQ((*outcome.value)["notes"], "Faster thumbnails");
  EXPECT_EQ((*outcome.value)["pub_date"], "2025-03-01T10:00:00Z");
}

// Each row is named by its name field.
INSTANTIATE_TEST_SUITE_P(Table, UpdateCheck, testing::ValuesIn(check_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// An HTTP 404 from a configured endpoint must not contain the not-configured text anywhere.
TEST_F(UpdaterTest, OtherFailuresDoNotReadAsNotConfigured) {
  serve_manifest("", 404);
  auto table = service();
  Outcome outcome = call(table, "plugin:updater|check");
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->find(shell::kUpdatesNotConfigured), std::string::npos);
}

// What an install is given, and whether it gets through.
enum class Package {
  Newer,
  NewerLegacySignature,
  FlippedByte,
  SignedByStranger,
  SignatureOfAnotherFile,
  ReplayedOlder,
  CommentForAnotherVersion,
  NoProgram,
  NoCoreLibrary,
  NotATarball,
  MissingOnServer,
  NoNewerVersion,
};

// error null means the install must succeed; otherwise the failure must contain it.
struct InstallCase {
  const char* name;
  Package package;
  Delivery delivery;
  const char* error;  // a part of the failure text, or null when the install succeeds
};
void PrintTo(const InstallCase& c, std::ostream* os) { *os << c.name; }

class UpdateInstall : public UpdaterTest, public testing::WithParamInterface<InstallCase> {
 protected:
  // Builds each case's manifest and package, signing at test time with minisign; every case offers
  // 1.11.0 except NoNewerVersion.
  void serve(Package package, Delivery delivery) {
    Fixtures& f = fixtures();
    const std::string newer = read_file(f.newer);
    switch (package) {
      case Package::Newer:
        return serve_release("1.11.0", newer, sign(f.release_key, f.newer, comment_for("1.11.0")), delivery);
      case Package::NewerLegacySignature:
        return serve_release("1.11.0", newer, sign(f.release_key, f.newer, comment_for("1.11.0"), true), delivery);
      case Package::FlippedByte: {
        std::string bytes = newer;
        // Flips one bit a third of the way in after signing the original, so a 3000-byte tarball
        // changes at byte 1000 and no longer matches its signature.
        bytes[bytes.size() / 3] ^= 0x20;
        return serve_release("1.11.0", bytes, sign(f.release_key, f.newer, comment_for("1.11.0")), delivery);
      }
      case Package::SignedByStranger:
        return serve_release("1.11.0", newer, sign(f.stranger_key, f.newer, comment_for("1.11.0")), delivery);
      case Package::SignatureOfAnotherFile:
        // Right key and version comment, but the signature is over newer_twin while newer's bytes
        // are served.
        return serve_release("1.11.0", newer, sign(f.release_key, f.newer_twin, comment_for("1.11.0")), delivery);
      case Package::ReplayedOlder:
        // The old release with its own genuine signature, offered as the new one.
        return serve_release("1.11.0", read_file(f.older), sign(f.release_key, f.older, comment_for("1.9.0")),
                             delivery);
      case Package::CommentForAnotherVersion:
        // A genuine signature whose trusted comment has no version field.
        return serve_release("1.11.0", newer, sign(f.release_key, f.newer, "file:varlo-viewer.tar.gz"), delivery);
      case Package::NoProgram:
        return serve_release("1.11.0", read_file(f.no_program),
                             sign(f.release_key, f.no_program, comment_for("1.11.0")), delivery);
      case Package::NoCoreLibrary:
        return serve_release("1.11.0", read_file(f.no_core_library),
                             sign(f.release_key, f.no_core_library, comment_for("1.11.0")), delivery);
      case Package::NotATarball:
        return serve_release("1.11.0", read_file(f.not_a_tarball),
                             sign(f.release_key, f.not_a_tarball, comment_for("1.11.0")), delivery);
      case Package::MissingOnServer:
        // The package is first registered empty, then replaced by a 404 below.
        serve_release("1.11.0", "", sign(f.release_key, f.newer, comment_for("1.11.0")), delivery);
        return server_->reply("/package.tar.gz", Reply{404, ""});
      case Package::NoNewerVersion:
        // The manifest offers the running version itself.
        return serve_release("1.10.0", newer, sign(f.release_key, f.newer, comment_for("1.10.0")), delivery);
    }
  }

  // Adds chunkLength over the Progress events only, so a complete download sums to the tarball's
  // size.
  uint64_t received() const {
    uint64_t total = 0;
    for (const Json& e : events_)
      if (e["event"] == "Progress") total += e["data"]["chunkLength"].get<uint64_t>();
    return total;
  }

  // The last event must be exactly {"event":"Finished"}, with no data field.
  bool finished() const { return !events_.empty() && events_.back() == Json{{"event", "Finished"}}; }
};

TEST_P(UpdateInstall, InstallsOnlyTheGenuineNewerRelease) {
  const InstallCase& c = GetParam();
  serve(c.package, c.delivery);
  // Taken before the call, so a refused install can be checked for leaving every entry unchanged.
  auto before = snapshot(root_);
  auto table = service();
  Outcome outcome = call(table, "plugin:updater|download_and_install");

  if (c.error) {
    ASSERT_TRUE(outcome.error) << "installed although it should not";
    EXPECT_NE(outcome.error->find(c.error), std::string::npos) << *outcome.error;
    EXPECT_EQ(snapshot(root_), before) << "the running install changed";
    EXPECT_FALSE(installed_);
    // A cut-off download must never report Finished.
    if (c.delivery == Delivery::Truncated) {
      EXPECT_FALSE(finished());
    }
    return;
  }
  ASSERT_FALSE(outcome.error) << *outcome.error;
  EXPECT_TRUE(outcome.value->is_null());

  // Progress: Started (with the length when the server announced one), every byte, then Finished.
  const uint64_t size = read_file(fixtures().newer).size();
  // At least Started, one Progress and Finished.
  ASSERT_GE(events_.size(), 3u);
  EXPECT_EQ(events_.front()["event"], "Started");
  // Chunked replies carry no length, so Started has no contentLength; whole replies announce the
  // tarball's size.
  if (c.delivery == Delivery::Chunked)
    EXPECT_FALSE(events_.front()["data"].contains("contentLength"));
  else
    EXPECT_EQ(events_.front()["data"]["contentLength"], size);
  EXPECT_EQ(received(), size);
  EXPECT_TRUE(finished());

  // The new release is current, the previous one is gone, no temporary file is left.
  gchar* target = g_file_read_link((root_ + "/current").c_str(), nullptr);
  ASSERT_TRUE(target);
  std::string link = target;
  g_free(target);
  // The new release folder starts with its version and a dash; the rest of the name is not
  // checked.
  EXPECT_TRUE(link.starts_with("releases/1.11.0-")) << link;
  std::string program = root_ + "/" + link + "/bin/varlo-viewer";
  // The installed script prints its version, showing the new release's files are in place.
  EXPECT_EQ(run({program}), "1.11.0\n");
  EXPECT_FALSE(g_file_test((root_ + "/releases/1.10.0-running").c_str(), G_FILE_TEST_EXISTS));
  // A name containing "/." marks a hidden entry, taken here as a temporary file left behind.
  for (const auto& [name, kind] : snapshot(root_)) {
    EXPECT_EQ(name.find("/."), std::string::npos) << "left behind: " << name;
    (void)kind;
  }
  ASSERT_TRUE(installed_);
  EXPECT_EQ(*installed_, program);
  // The path reported through the hook must also be the one installed_program_path() answers.
  EXPECT_EQ(shell::installed_program_path(), program);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateInstall,
    testing::Values(
        InstallCase{"newer", Package::Newer, Delivery::Whole, nullptr},
        InstallCase{"newer_chunked_without_length", Package::Newer, Delivery::Chunked, nullptr},
        InstallCase{"newer_legacy_signature", Package::NewerLegacySignature, Delivery::Whole, nullptr},
        InstallCase{"flipped_byte", Package::FlippedByte, Delivery::Whole, "does not match its signature"},
        InstallCase{"flipped_byte_chunked", Package::FlippedByte, Delivery::Chunked, "does not match its signature"},
        InstallCase{"signed_by_another_key", Package::SignedByStranger, Delivery::Whole, "signed with another key"},
        InstallCase{"signature_of_another_file", Package::SignatureOfAnotherFile, Delivery::Whole,
                    "does not match its signature"},
        InstallCase{"replayed_older_release", Package::ReplayedOlder, Delivery::Whole, "not for version 1.11.0"},
        InstallCase{"signature_without_version", Package::CommentForAnotherVersion, Delivery::Whole,
                    "not for version 1.11.0"},
        InstallCase{"release_without_program", Package::NoProgram, Delivery::Whole, "holds no program"},
        InstallCase{"release_without_core_library", Package::NoCoreLibrary, Delivery::Whole,
                    "holds no lib/varlo-viewer/libvarlo-viewer-core.so"},
        InstallCase{"not_a_tarball", Package::NotATarball, Delivery::Whole, "cannot be unpacked"},
        InstallCase{"truncated_download", Package::Newer, Delivery::Truncated, "ended before its announced length"},
        InstallCase{"package_not_found", Package::MissingOnServer, Delivery::Whole, "HTTP 404"},
        InstallCase{"no_newer_version", Package::NoNewerVersion, Delivery::Whole, "no newer version"}),
    [](const auto& info) { return std::string(info.param.name); });

// Signs the old release with its real comment, then rewrites the 13 characters of version:1.9.0 as
// version:1.11.0; the signature covers the trusted comment, so the edit must fail as not authentic
// and leave the root unchanged.
TEST_F(UpdaterTest, TrustedCommentEditedAfterSigningIsRefused) {
  Fixtures& f = fixtures();
  std::string signature = sign(f.release_key, f.older, comment_for("1.9.0"));
  size_t at = signature.find("version:1.9.0");
  signature.replace(at, 13, "version:1.11.0");
  serve_release("1.11.0", read_file(f.older), signature);
  auto before = snapshot(root_);
  auto table = service();
  Outcome outcome = call(table, "plugin:updater|download_and_install");
  ASSERT_TRUE(outcome.error);
  EXPECT_NE(outcome.error->find("not authentic"), std::string::npos) << *outcome.error;
  EXPECT_EQ(snapshot(root_), before);
}

// The install root's parent folder does not exist yet, so the install has to create it.
TEST_F(UpdaterTest, FirstInstallCreatesTheInstallRoot) {
  Fixtures& f = fixtures();
  settings_.install_root = install_root_.path + "/fresh/varlo-viewer";
  serve_release("1.11.0", read_file(f.newer), sign(f.release_key, f.newer, comment_for("1.11.0")));
  auto table = service();
  Outcome outcome = call(table, "plugin:updater|download_and_install");
  ASSERT_FALSE(outcome.error) << *outcome.error;
  ASSERT_TRUE(installed_);
  EXPECT_EQ(run({*installed_}), "1.11.0\n");
}

// The first call is only started; the second runs to completion while the first is in flight and
// must be refused, then a third after the first finishes must succeed.
TEST_F(UpdaterTest, OneInstallAtATime) {
  Fixtures& f = fixtures();
  serve_release("1.11.0", read_file(f.newer), sign(f.release_key, f.newer, comment_for("1.11.0")));
  auto table = service();
  auto first = start_call(table, "plugin:updater|download_and_install");
  // The first is still fetching the manifest when the second arrives.
  Outcome second = finish_call(start_call(table, "plugin:updater|download_and_install"));
  ASSERT_TRUE(second.error);
  EXPECT_NE(second.error->find("already being installed"), std::string::npos) << *second.error;
  Outcome outcome = finish_call(first);
  EXPECT_FALSE(outcome.error) << *outcome.error;
  // Once it is over, the next one may run.
  Outcome again = call(table, "plugin:updater|download_and_install");
  EXPECT_FALSE(again.error) << *again.error;
}

struct BindingCase {
  const char* comment;
  const char* version;
  bool binds;
};
void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.comment; }

class VersionBinding : public testing::TestWithParam<BindingCase> {};

// Per the table, the version field must be a whole token separated by spaces or tabs and equal the
// offered version exactly, pre-release included; a longer prefix such as myversion, a shorter
// version or an empty comment does not bind.
TEST_P(VersionBinding, NeedsExactlyTheOfferedVersion) {
  EXPECT_EQ(shell::trusted_comment_binds_version(GetParam().comment, GetParam().version), GetParam().binds)
      << GetParam().comment;
}

// Names rows by index and comment with every non-alphanumeric byte as _, so the empty comment at
// index 8 becomes 8_.
INSTANTIATE_TEST_SUITE_P(Table, VersionBinding,
                         testing::Values(BindingCase{"version:1.11.0 file:varlo.tar.gz", "1.11.0", true},
                                         BindingCase{"file:varlo.tar.gz\tversion:1.11.0", "1.11.0", true},
                                         BindingCase{"  version:1.11.0  ", "1.11.0", true},
                                         BindingCase{"version:1.11.0-rc.1 file:x", "1.11.0", false},
                                         BindingCase{"version:1.11.0", "1.11.0-rc.1", false},
                                         BindingCase{"version:1.1 file:x", "1.11.0", false},
                                         BindingCase{"myversion:1.11.0", "1.11.0", false},
                                         BindingCase{"timestamp:1740000000\tfile:x", "1.11.0", false},
                                         BindingCase{"", "1.11.0", false}),
                         [](const auto& info) { return test_name(info.param.comment, info.index); });

// Both keys exist in the table but must answer with a not supported error.
TEST_F(UpdaterTest, SeparateDownloadAndInstallAreNotSupported) {
  auto table = service();
  for (const char* key : {"plugin:updater|download", "plugin:updater|install"}) {
    Outcome outcome = call(table, key);
    ASSERT_TRUE(outcome.error) << key;
    EXPECT_NE(outcome.error->find("not supported"), std::string::npos) << *outcome.error;
  }
}

}  // namespace
