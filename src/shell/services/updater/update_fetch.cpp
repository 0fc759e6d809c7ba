/*
 * Performs the updater's HTTPS GETs with libsoup on the main loop. UpdateHttp::Impl owns the
 * session, the optional extra authority database and any setup failure, and new_request builds
 * each message under those rules. fetch_text reads a whole body in one asynchronous call, while
 * download sends the request, checks the reply, then alternates read_next and on_chunk_read to
 * stream chunks into the descriptor. Each request object is released to GLib as callback data and
 * taken back by a unique_ptr in the next callback. It holds a shared_ptr to Impl, so the session
 * lives while the request runs.
 */
#include "shell/services/updater/update_fetch.h"

#include <cstring>

#include <libsoup/soup.h>

#include "files/descriptor.h"

namespace shell {

namespace {

// Each asynchronous read asks for at most 64 KiB.
constexpr gsize kReadChunk = gsize{64} * 1024;
constexpr guint kIoTimeoutSeconds = 60;

template <typename T>
struct GObjectDeleter {
  // The null check lets an empty pointer, left by a failed creation, be destroyed without a call.
  void operator()(T* object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

std::string text_of(const GError* error) { return error ? error->message : "unknown error"; }

// Called when the system's authorities reject the server's certificate: accepts it only when the
// extra authorities vouch for the whole chain and for the host name.
gboolean accept_with_extra_authorities(SoupMessage* message, GTlsCertificate* certificate, GTlsCertificateFlags,
                                       gpointer database) {
  GUri* uri = soup_message_get_uri(message);
  int port = g_uri_get_port(uri);
  // The chain must be valid for the host and port of the request URI, with 443 used when the URI
  // gives no port.
  g_autoptr(GSocketConnectable) identity = g_network_address_new(g_uri_get_host(uri), port > 0 ? port : 443);
  GTlsCertificateFlags flags =
      g_tls_database_verify_chain(G_TLS_DATABASE(database), certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
                                  identity, nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
  // Zero flags means the database found no problem with the chain or the host identity.
  return flags == 0;
}

// The destroy notify of the signal handler, which drops the reference taken when the handler was
// connected.
void unref_database(gpointer database, GClosure*) { g_object_unref(database); }

// Why a finished reply is unusable; none when it is a 200 reply over https.
app_lib::Done reply_failure(SoupMessage* message) {
  // Any status but 200 fails. For example, 404 with reason "Not Found" gives "the update server
  // answered HTTP 404 Not Found", and an empty reason leaves out the space.
  guint status = soup_message_get_status(message);
  if (status != SOUP_STATUS_OK) {
    const char* reason = soup_message_get_reason_phrase(message);
    return app_lib::failure("the update server answered HTTP " + std::to_string(status) +
                            (reason && *reason ? " " : "") + (reason ? reason : ""));
  }
  // The final URI is checked because redirects can change it after new_request accepted an https
  // address.
  if (g_strcmp0(g_uri_get_scheme(soup_message_get_uri(message)), "https") != 0)
    return app_lib::failure("the update server redirected to an address that is not https");
  return std::nullopt;
}

}  // namespace

struct UpdateHttp::Impl {
  GObjectPtr<SoupSession> session;
  GObjectPtr<GTlsDatabase> extra_authorities;
  app_lib::Done setup_failure;  // the extra authorities could not be read: every request fails with it

  // A GET for `url` with the certificate rule applied.
  app_lib::Result<SoupMessage*> new_request(const std::string& url) {
    // A setup failure is the answer to every request, before the URL is even looked at.
    if (setup_failure) return *setup_failure;
    if (!url.starts_with("https://")) return app_lib::failure("the update address is not https: " + url);
    SoupMessage* message = soup_message_new(SOUP_METHOD_GET, url.c_str());
    if (!message) return app_lib::failure("the update address is not valid: " + url);
    // The handler holds its own reference to the database, released by unref_database.
    if (extra_authorities)
      g_signal_connect_data(message, "accept-certificate", G_CALLBACK(accept_with_extra_authorities),
                            g_object_ref(extra_authorities.get()), unref_database, GConnectFlags(0));
    return message;
  }
};

UpdateHttp::UpdateHttp(const std::string& extra_ca_file) : impl_(std::make_shared<Impl>()) {
  // The session's timeout is set to 60 seconds.
  impl_->session.reset(soup_session_new_with_options("timeout", kIoTimeoutSeconds, nullptr));
  // The package's bytes must be exactly the signed ones: no transparent decompression.
  soup_session_remove_feature_by_type(impl_->session.get(), SOUP_TYPE_CONTENT_DECODER);
  if (!extra_ca_file.empty()) {
    g_autoptr(GError) error = nullptr;
    impl_->extra_authorities.reset(g_tls_file_database_new(extra_ca_file.c_str(), &error));
    // Construction does not fail: the error is stored and returned by each later request.
    if (!impl_->extra_authorities)
      impl_->setup_failure = app_lib::failure("cannot read the update certificate authorities: " + text_of(error));
  }
}

UpdateHttp::~UpdateHttp() = default;

namespace {

struct TextRequest {
  std::shared_ptr<UpdateHttp::Impl> impl;  // keeps the session alive while the request runs
  GObjectPtr<SoupMessage> message;
  std::function<void(app_lib::Result<std::string>)> done;
};

void on_text_read(GObject* source, GAsyncResult* result, gpointer data) {
  // This takes back ownership of the request released in fetch_text, so it is freed on every
  // return.
  std::unique_ptr<TextRequest> request(static_cast<TextRequest*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GBytes) body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &error);
  // No body means the transport failed; a body that arrived with a bad status still goes through
  // reply_failure.
  if (!body) return request->done(app_lib::failure("cannot reach the update server: " + text_of(error)));
  if (app_lib::Done refused = reply_failure(request->message.get())) return request->done(*refused);
  gsize size = 0;
  const char* bytes = static_cast<const char*>(g_bytes_get_data(body, &size));
  // The length comes from the GBytes, so a body containing NUL bytes keeps its full size, and null
  // data gives an empty string.
  request->done(std::string(bytes ? bytes : "", size));
}

struct DownloadRequest {
  std::shared_ptr<UpdateHttp::Impl> impl;
  GObjectPtr<SoupMessage> message;
  GObjectPtr<GInputStream> body;
  int fd = -1;
  DownloadHandlers handlers;
  uint64_t received = 0;
  // This is set only when the reply declares a Content-Length, and it is compared with received at
  // the end of the stream.
  std::optional<uint64_t> expected;
};

// Declared ahead because on_chunk_read and read_next call each other.
void read_next(std::unique_ptr<DownloadRequest> request);

void on_chunk_read(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<DownloadRequest> request(static_cast<DownloadRequest*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GBytes) chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  // A read error ends the download, and the descriptor is left to the caller.
  if (!chunk) return request->handlers.done(app_lib::failure("the download was interrupted: " + text_of(error)));
  gsize size = 0;
  const auto* bytes = static_cast<const uint8_t*>(g_bytes_get_data(chunk, &size));
  // A zero-length chunk is the end of the body. For example, an expected 1000 bytes with 900
  // received fails, and with no Content-Length any length is accepted.
  if (size == 0) {
    if (request->expected && request->received != *request->expected)
      return request->handlers.done(app_lib::failure("the download ended before its announced length"));
    return request->handlers.done(std::nullopt);
  }
  // write_all gives an errno value, or zero on success.
  if (const int err = app_lib::write_all(request->fd, bytes, size))
    return request->handlers.done(
        app_lib::failure(std::string("cannot write the downloaded package: ") + std::strerror(err)));
  request->received += size;
  // chunk is called only after the bytes are written to the file.
  request->handlers.chunk(size);
  read_next(std::move(request));
}

void read_next(std::unique_ptr<DownloadRequest> request) {
  GInputStream* body = request->body.get();
  // release() hands ownership to GLib through the callback data, and on_chunk_read takes it back.
  g_input_stream_read_bytes_async(body, kReadChunk, G_PRIORITY_DEFAULT, nullptr, on_chunk_read, request.release());
}

void on_download_sent(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<DownloadRequest> request(static_cast<DownloadRequest*>(data));
  g_autoptr(GError) error = nullptr;
  // The body stream is kept in the request so that every later read uses it.
  request->body.reset(soup_session_send_finish(SOUP_SESSION(source), result, &error));
  if (!request->body)
    return request->handlers.done(app_lib::failure("cannot reach the update server: " + text_of(error)));
  SoupMessage* message = request->message.get();
  if (app_lib::Done refused = reply_failure(message)) return request->handlers.done(refused);
  SoupMessageHeaders* headers = soup_message_get_response_headers(message);
  // Chunked or close-delimited replies leave expected empty, which skips the length check at the
  // end.
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
    request->expected = static_cast<uint64_t>(soup_message_headers_get_content_length(headers));
  // started comes once the headers have passed the checks, before any chunk.
  request->handlers.started(request->expected);
  read_next(std::move(request));
}

}  // namespace

void UpdateHttp::fetch_text(const std::string& url, std::function<void(app_lib::Result<std::string> body)> done) {
  const app_lib::Result<SoupMessage*> message = impl_->new_request(url);
  // A request that cannot be built answers done at once, before any network work.
  if (!message) return done(message.error());
  // The GObjectPtr takes over the reference from soup_message_new; it is released when
  // on_text_read frees the request.
  auto* request = new TextRequest{impl_, GObjectPtr<SoupMessage>(*message), std::move(done)};
  soup_session_send_and_read_async(impl_->session.get(), *message, G_PRIORITY_DEFAULT, nullptr, on_text_read, request);
}

void UpdateHttp::download(const std::string& url, int fd, DownloadHandlers handlers) {
  const app_lib::Result<SoupMessage*> message = impl_->new_request(url);
  // As in fetch_text, the failure reaches done synchronously and nothing is sent.
  if (!message) return handlers.done(message.error());
  auto request = std::make_unique<DownloadRequest>();
  request->impl = impl_;
  request->message.reset(*message);
  request->fd = fd;
  request->handlers = std::move(handlers);
  soup_session_send_async(impl_->session.get(), *message, G_PRIORITY_DEFAULT, nullptr, on_download_sent,
                          request.release());
}

}  // namespace shell
