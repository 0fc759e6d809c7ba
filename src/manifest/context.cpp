/*
 * Assembles the start-up record in order: configuration, default icon, package information, then
 * access policy. The first failure returns its message and drops the partly filled record.
 */
#include "manifest/context.h"

namespace manifest {

app_lib::Result<std::unique_ptr<ApplicationContext>> build_application_context() {
  auto context = std::make_unique<ApplicationContext>();
  auto config = build_config_record();
  if (!config) {
    return app_lib::failure("the development server address does not parse");
  }
  context->config = std::move(*config);
  // Points at a function-local static, which stays valid for the program's life.
  context->default_window_icon = &default_window_icon();
  auto package = build_package_info();
  if (!package) {
    return app_lib::failure("the package version does not parse");
  }
  context->package = std::move(*package);
  context->access_policy = build_access_policy();
  return context;
}

}  // namespace manifest
