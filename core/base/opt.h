// A value or nothing.
#pragma once

#include "base/compiler.h"

namespace quillet {

// Keeps a `T` in place beside a flag, so `T` must be default-constructible and an empty `Opt`
// still carries a `T{}`. Reading through `*` or `->` requires `has`, which only checked builds
// verify; elsewhere it reads that default.
template <class T>
struct Opt {
  T value{};
  bool has = false;

  Opt() = default;
  Opt(T v) : value(moved(v)), has(true) {}  // NOLINT: implicit by design
  [[nodiscard]] QUILLET_HOT bool has_value() const { return has; }
  QUILLET_HOT explicit operator bool() const { return has; }
  [[nodiscard]] QUILLET_HOT T& operator*() {
    QUILLET_CHECK(has);
    return value;
  }
  [[nodiscard]] QUILLET_HOT const T& operator*() const {
    QUILLET_CHECK(has);
    return value;
  }
  [[nodiscard]] QUILLET_HOT T* operator->() {
    QUILLET_CHECK(has);
    return &value;
  }
  [[nodiscard]] QUILLET_HOT const T* operator->() const {
    QUILLET_CHECK(has);
    return &value;
  }
};

}  // namespace quillet
