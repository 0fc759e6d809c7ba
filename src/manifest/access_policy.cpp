/*
 * Compiles window and web-view label globs with GLib's pattern matcher, and builds the main
 * window's access policy from its one capability.
 */
#include "manifest/access_policy.h"

#include <glib.h>

#include "manifest/capability.h"

namespace manifest {

// The compiled spec lives in a shared_ptr whose deleter is g_pattern_spec_free, so copies of a
// pattern share one spec and the last copy frees it.
LabelPattern::LabelPattern(std::string text)
    : text_(std::move(text)), compiled_(g_pattern_spec_new(text_.c_str()), g_pattern_spec_free) {}

bool LabelPattern::matches(const std::string& label) const {
  return g_pattern_spec_match_string(compiled_.get(), label.c_str());
}

AccessPolicy build_access_policy(const CatalogueMap& catalogues) {
  return resolve_access_policy(catalogues, {main_window_capability()});
}

}  // namespace manifest
