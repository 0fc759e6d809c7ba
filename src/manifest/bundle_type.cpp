#include "manifest/bundle_type.h"

// The marker lies in a section of its own under an exported name, so that an installer builder
// finds it in the executable and rewrites the three letters in place. It is not const, so the
// compiler reads it from the executable instead of folding the letters into the code.
extern "C" {
[[gnu::used, gnu::section(".varlo_bundle_type")]] char varlo_bundle_type[3] = {'U', 'N', 'K'};
}

namespace manifest {

std::string_view bundle_type() { return {varlo_bundle_type, sizeof varlo_bundle_type}; }

}  // namespace manifest
