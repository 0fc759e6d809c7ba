// The application's identity, fixed when the program is built.
#pragma once

#include "build_settings.h"

namespace manifest {
inline constexpr const char* kProductName = "Varlo Viewer";
inline constexpr const char* kVersion = build_settings::kVersion;
inline constexpr const char* kIdentifier = "com.varlo.viewer";
}  // namespace manifest
