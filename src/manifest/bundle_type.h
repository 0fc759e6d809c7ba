// The kind of package the program was installed from, as an installer builder leaves it.
#pragma once

#include <string_view>

namespace manifest {

// Three ASCII letters; "UNK" as built.
std::string_view bundle_type();

}  // namespace manifest
