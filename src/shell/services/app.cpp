/*
 * Registers three handlers that answer the page with the product name, the version and the
 * identifier, read from the context's configuration at each call.
 */
#include "shell/services/app.h"

#include "manifest/context.h"
#include "shell/shell.h"

namespace shell {

void register_app_service(ServiceTable& table) {
  table.handlers["plugin:app|name"] = [](const Request& request) {
    request.respond(Outcome::ok(context().config.product_name));
  };
  table.handlers["plugin:app|version"] = [](const Request& request) {
    request.respond(Outcome::ok(context().config.version));
  };
  table.handlers["plugin:app|identifier"] = [](const Request& request) {
    request.respond(Outcome::ok(context().config.identifier));
  };
}

}  // namespace shell
