// Typed indices. A token's position in a stream and a span's id are both 32
// bits, and as bare integers one passed for the other without a word from the
// compiler. Each is a type of its own: made from an integer only when written
// out, read back through `.index`, compared only with its own kind, and
// "none" is a constant of the type rather than a magic number.
#pragma once

#include <cstdint>

#include "base/compiler.h"

namespace quillet {

// The base of each index type, `Self` being that type: a template only so
// that two kinds never compare, with one instance per kind.
template <class Self>
struct IndexBase {
  static constexpr std::uint32_t none_index = 0xFFFF'FFFFu;

  std::uint32_t index = none_index;

  constexpr IndexBase() = default;
  // noexcept, so that a type whose members start from an index is still
  // made without a landing pad (the out-of-memory jump's rule).
  constexpr explicit IndexBase(std::uint32_t i) noexcept : index(i) {}

  [[nodiscard]] constexpr bool has_value() const { return index != none_index; }

  friend QUILLET_HOT constexpr bool operator==(Self a, Self b) { return a.index == b.index; }
  friend QUILLET_HOT constexpr bool operator<(Self a, Self b) { return a.index < b.index; }
  friend QUILLET_HOT constexpr bool operator<=(Self a, Self b) { return a.index <= b.index; }
  friend QUILLET_HOT constexpr bool operator>(Self a, Self b) { return a.index > b.index; }
  friend QUILLET_HOT constexpr bool operator>=(Self a, Self b) { return a.index >= b.index; }
};

// Whether a `View` or `Buf` of `T` is indexed by the element's `T::Index`
// (a token stream takes a token index) rather than by a bare position.
template <class T>
concept TypedIndex = requires { typename T::Index; };

// That index type, or the bare position.
template <class T>
struct IndexFor {
  using type = std::uint32_t;
};
template <TypedIndex T>
struct IndexFor<T> {
  using type = typename T::Index;
};

}  // namespace quillet
