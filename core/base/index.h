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
  constexpr explicit IndexBase(std::uint32_t i) : index(i) {}

  [[nodiscard]] constexpr bool has_value() const { return index != none_index; }

  friend constexpr bool operator==(Self a, Self b) { return a.index == b.index; }
  friend constexpr bool operator<(Self a, Self b) { return a.index < b.index; }
  friend constexpr bool operator<=(Self a, Self b) { return a.index <= b.index; }
  friend constexpr bool operator>(Self a, Self b) { return a.index > b.index; }
  friend constexpr bool operator>=(Self a, Self b) { return a.index >= b.index; }
};

}  // namespace quillet
