// HTTPS for the update service: the manifest as text, the package streamed into a file. Runs on
// the main loop; every callback is called exactly once, there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "files/failure.h"

namespace shell {

struct DownloadHandlers {
  std::function<void(std::optional<uint64_t> content_length)> started;  // the reply's headers arrived
  std::function<void(size_t chunk_length)> chunk;                       // bytes written to the file
  std::function<void(app_lib::Done failure)> done;                      // no failure: complete
};

class UpdateHttp {
 public:
  // Certificates are always checked against the system's authorities; `extra_ca_file`, when not
  // empty, names a PEM file of authorities trusted as well (test builds point it at their own).
  explicit UpdateHttp(const std::string& extra_ca_file);
  ~UpdateHttp();
  UpdateHttp(const UpdateHttp&) = delete;
  UpdateHttp& operator=(const UpdateHttp&) = delete;

  // Answers the body of a 200 reply, or why there is none.
  void fetch_text(const std::string& url, std::function<void(app_lib::Result<std::string> body)> done);

  // Writes the body of a 200 reply to `fd` (left open); a reply shorter than its announced length,
  // or cut off, is an error.
  void download(const std::string& url, int fd, DownloadHandlers handlers);

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace shell
