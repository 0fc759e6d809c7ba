// Shell services: the handlers that answer the page's "plugin:<service>|<command>" calls.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "shell/outcome.h"

namespace manifest {
struct CommandGrant;
}

namespace shell {

// Its implicit members are flagged for nlohmann::json's, which are noexcept.
// NOLINTNEXTLINE(bugprone-exception-escape)
struct Request {
  std::string key;                                    // "plugin:fs|read_file"
  Json args;                                          // the argument object
  std::vector<uint8_t> body;                          // raw request body on the binary route, else empty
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

}  // namespace shell
