#include "manifest/context.h"

namespace manifest {

std::unique_ptr<ApplicationContext> build_application_context(std::string& error) {
  auto context = std::make_unique<ApplicationContext>();
  auto config = build_config_record();
  if (!config) {
    error = "the development server address does not parse";
    return nullptr;
  }
  context->config = std::move(*config);
  context->default_window_icon = &default_window_icon();
  auto package = build_package_info();
  if (!package) {
    error = "the package version does not parse";
    return nullptr;
  }
  context->package = std::move(*package);
  context->access_policy = build_access_policy();
  return context;
}

}  // namespace manifest
