// Readable names for the rows of parameterised tests.
#pragma once

#include <cctype>
#include <string>

#include <gtest/gtest.h>

// A table row's text as a test name: its index, then the text with letters and digits kept and
// everything else "_".
inline std::string test_name(std::string text, size_t index) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return std::to_string(index) + "_" + text;
}

// Names each row by its printed form (the row's PrintTo), after its index.
struct PrintedName {
  template <class Info>
  std::string operator()(const Info& info) const {
    return test_name(testing::PrintToString(info.param), info.index);
  }
};
