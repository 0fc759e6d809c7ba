#include "shell/services/process.h"

#include <climits>

#include "shell/shell.h"

namespace shell {

void register_process_service(ServiceTable& table) {
  // The answer goes first: the loop ends right after, and the program starts again once it has.
  table.handlers["plugin:process|restart"] = [](const Request& request) {
    request.respond(Outcome::ok(nullptr));
    request_restart();
  };
  table.handlers["plugin:process|exit"] = [](Request request) {
    int code = 0;
    if (request.args.is_object() && request.args.contains("code") && !request.args["code"].is_null()) {
      const Json& value = request.args["code"];
      if (!value.is_number_integer() || value.get<int64_t>() < INT_MIN || value.get<int64_t>() > INT_MAX)
        return request.respond(Outcome::fail("argument \"code\" must be a whole number"));
      code = value.get<int>();
    }
    request.respond(Outcome::ok(nullptr));
    request_exit(code);
  };
}

}  // namespace shell
