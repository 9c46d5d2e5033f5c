// The tool's one way to say that something failed: a function returns its
// value or the problem, and the caller decides how and where to report it.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quillet::cli {

struct Problem {
  std::string message;  // without `error: `; empty when already reported (by cargo)
  int status = 0;       // the exit status it asks for, 0 when the caller decides
};

template <class T, class E = Problem>
class [[nodiscard]] Fallible {
 public:
  Fallible(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Fallible(E problem) : v_(std::in_place_index<1>, std::move(problem)) {}

  explicit operator bool() const { return v_.index() == 0; }
  T& operator*() { return std::get<0>(v_); }
  const T& operator*() const { return std::get<0>(v_); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  [[nodiscard]] const E& problem() const { return std::get<1>(v_); }

 private:
  std::variant<T, E> v_;
};

}  // namespace quillet::cli
