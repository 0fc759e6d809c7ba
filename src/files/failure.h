// Why something did not happen, the program's one error type: a code for the code that decides
// what to do next (here or in the page, which receives it with the call's rejection), and a text
// for people, which nothing reads to decide anything.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace app_lib {

enum class FailureCode {
  Failed,         // nothing to decide on: the text says what happened
  NotConfigured,  // updates: this build has no endpoint or no valid public key
  CannotCreate,   // writing a file: no file could be made at that place
  CannotWrite,    // writing a file: writing, flushing or publishing it failed
};

// The code as the page receives it, e.g. "not-configured".
constexpr const char* code_name(FailureCode code) {
  switch (code) {
    case FailureCode::NotConfigured: return "not-configured";
    case FailureCode::CannotCreate: return "cannot-create";
    case FailureCode::CannotWrite: return "cannot-write";
    case FailureCode::Failed: break;
  }
  return "failed";
}

struct Failure {
  FailureCode code = FailureCode::Failed;
  std::string text;
};

inline Failure failure(std::string text) { return Failure{FailureCode::Failed, std::move(text)}; }

// A value, or the failure that stands in its place.
template <class T>
class Result {
 public:
  Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
  Result(Failure failure) : held_(std::in_place_index<1>, std::move(failure)) {}

  explicit operator bool() const { return held_.index() == 0; }
  T& operator*() { return std::get<0>(held_); }
  const T& operator*() const { return std::get<0>(held_); }
  T* operator->() { return &std::get<0>(held_); }
  const T* operator->() const { return &std::get<0>(held_); }
  const Failure& error() const { return std::get<1>(held_); }

 private:
  std::variant<T, Failure> held_;
};

// What an action that answers nothing else answers: no failure, or the one that stopped it.
using Done = std::optional<Failure>;

}  // namespace app_lib
