// A value, or the failure that stopped computing it.
#pragma once

#include "base/compiler.h"

namespace quillet {

// The core's one kind of failure, defined with the syntax layer
// (syntax/error.h): an error to report with its spans, or a panic.
struct Failure;

// Small on purpose: the core needs nothing more. The failure type is a
// parameter only so that this header need not see its definition.
template <class T, class F = Failure>
class [[nodiscard]] Result {
  using Error = decltype(F::error);

 public:
  Result(T value) : value_(moved(value)) {}  // NOLINT: implicit by design
  Result(Error error) : failure_{error, false}, failed_(true) {}  // NOLINT
  Result(F failure) : failure_(failure), failed_(true) {}  // NOLINT
  [[nodiscard]] QUILLET_HOT bool ok() const { return !failed_; }
  [[nodiscard]] QUILLET_HOT bool panicked() const { return failed_ && failure_.panic; }
  [[nodiscard]] QUILLET_HOT T& value() {
    QUILLET_CHECK(!failed_);
    return value_;
  }
  [[nodiscard]] QUILLET_HOT const T& value() const {
    QUILLET_CHECK(!failed_);
    return value_;
  }
  [[nodiscard]] QUILLET_HOT Error& error() {
    QUILLET_CHECK(failed_);
    return failure_.error;
  }
  [[nodiscard]] QUILLET_HOT const Error& error() const {
    QUILLET_CHECK(failed_);
    return failure_.error;
  }
  // The failure, to hand on to the caller's own result (an empty one, not
  // a panic, when there is none).
  [[nodiscard]] F failure() const { return failure_; }

 private:
  T value_{};
  F failure_{};
  bool failed_ = false;
};

}  // namespace quillet
