// Typed indices. A token's position in a stream and a span's id are both 32
// bits, and as bare integers one passed for the other without a word from the
// compiler. Each is a type of its own: made from an integer only when written
// out, read back through `.index`, compared only with its own kind, and
// "none" is a constant of the type rather than a magic number.
#pragma once

#include <cstdint>

#include "base/compiler.h"

namespace quillet {

// The base of each index type, `Self` being that type, which holds the one
// member, `std::uint32_t index`, and makes it in constructors of its own:
// explicit from an integer, none by default. The base adds the comparisons,
// with `Self` only, so two kinds never compare; it is empty and has no
// constructor, so that at -O0 (where build.rs builds the core) an index is
// made by one inlined store, not a chain of them. Every member is forced
// inline, as the accessors are; the constructors are noexcept, so that a
// type whose members start from an index needs no landing pad (the
// out-of-memory jump's rule).
template <class Self>
struct IndexBase {
  static constexpr std::uint32_t none_index = 0xFFFF'FFFFu;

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
