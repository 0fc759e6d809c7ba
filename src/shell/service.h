// Shell services: the handlers that answer the page's "plugin:<service>|<command>" calls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "files/descriptor.h"

namespace manifest {
struct CommandGrant;
}

namespace shell {

using Json = nlohmann::json;

// What a call answers: exactly one of a JSON value, raw bytes (binary route), an opened file (asked
// for natively, see Request) or an error text.
struct Outcome {
  std::optional<Json> value;
  std::optional<std::vector<uint8_t>> bytes;
  std::optional<std::string> error;
  std::shared_ptr<app_lib::UniqueFd> file;  // shared, so that an outcome stays copyable

  static Outcome ok(Json v) { return Outcome{std::move(v), std::nullopt, std::nullopt}; }
  static Outcome raw(std::vector<uint8_t> b) { return Outcome{std::nullopt, std::move(b), std::nullopt}; }
  static Outcome fail(std::string e) { return Outcome{std::nullopt, std::nullopt, std::move(e)}; }
  static Outcome opened(app_lib::UniqueFd fd) {
    return Outcome{std::nullopt, std::nullopt, std::nullopt, std::make_shared<app_lib::UniqueFd>(std::move(fd))};
  }
};

// Called exactly once, on the GTK main thread.
using Respond = std::function<void(Outcome)>;

struct Request {
  std::string key;             // "plugin:fs|read_file"
  Json args;                   // the argument object
  std::vector<uint8_t> body;   // raw request body on the binary route, else empty
  std::vector<const manifest::CommandGrant*> grants;  // the grants that allowed the call, in stored order
  // Set only by native callers (the web process's file reader): read_file then answers the opened
  // file instead of its bytes, so the reader reads exactly the file that the policy judged.
  bool wants_file = false;
  Respond respond;
};

using Handler = std::function<void(Request)>;

struct ServiceTable {
  std::map<std::string, Handler> handlers;  // by command key
};

// A serial worker thread: work runs off the main thread one item at a time, in the order posted,
// and each outcome is handed to its respond function on the main thread in that same order.
class WorkQueue {
 public:
  explicit WorkQueue(const char* name);
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  void post(std::function<Outcome()> work, Respond respond);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace shell
