// The read-only record built once at start-up from values fixed when the program was built.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/failure.h"
#include "manifest/access_policy.h"
#include "manifest/config.h"
#include "manifest/documents.h"

namespace manifest {

// The embedded interface documents, as the shell's page server sees them.
struct DocumentService {
  std::optional<std::vector<uint8_t>> lookup(std::string_view key) const { return lookup_document(key); }
};

struct ApplicationContext {
  ConfigRecord config;
  DocumentService documents;
  const WindowIcon* default_window_icon = nullptr;
  PackageInfo package;
  AccessPolicy access_policy;  // the shell's access checker judges the page's calls by it
};

// Builds the record; fails only when one of its fixed values does not parse.
app_lib::Result<std::unique_ptr<ApplicationContext>> build_application_context();

}  // namespace manifest
