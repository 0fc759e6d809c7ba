// Readable names for the rows of parameterised tests.
#pragma once

#include <cctype>
#include <string>

// A table row's text as a test name: its index, then the text with letters and digits kept and
// everything else "_".
inline std::string test_name(std::string text, size_t index) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return std::to_string(index) + "_" + text;
}
