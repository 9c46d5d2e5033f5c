// A value or nothing.
#pragma once

#include "base/compiler.h"

namespace quillet {

// Keeps a flag beside an in-place T, so T must be default-constructible, and writing to `value`
// directly leaves `has` unchanged.
template <class T>
struct Opt {
  T value{};
  bool has = false;

  Opt() = default;
  Opt(T v) : value(moved(v)), has(true) {}  // NOLINT: implicit by design
  [[nodiscard]] bool has_value() const { return has; }
  explicit operator bool() const { return has; }
  [[nodiscard]] T& operator*() {
    // Only checked builds stop here on an empty Opt; elsewhere the caller gets `value` as it
    // stands, initially `T{}`.
    QUILLET_CHECK(has);
    return value;
  }
  [[nodiscard]] const T& operator*() const {
    QUILLET_CHECK(has);
    return value;
  }
  [[nodiscard]] T* operator->() {
    QUILLET_CHECK(has);
    return &value;
  }
  [[nodiscard]] const T* operator->() const {
    QUILLET_CHECK(has);
    return &value;
  }
};

}  // namespace quillet
