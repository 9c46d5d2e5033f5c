// The name a tuple field is bound to, `_` and its index in decimal: made
// and read here only, by the generators, the message stage and the
// shorthand alike.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

#include <cstdint>

#include "base/arena.h"
#include "base/opt.h"
#include "base/str.h"

namespace quillet {

// `_` and `digits` (as a placeholder wrote them: `{007}` binds `_007`), in
// the current arena.
[[nodiscard]] inline Str tuple_field_name(Str digits) { return concat("_", digits); }

// The binding of the tuple field at `index`.
[[nodiscard]] inline Str tuple_field_name(std::uint32_t index) {
  char digits[10];
  char* at = digits + sizeof digits;
  do {
    *--at = static_cast<char>('0' + index % 10);
    index /= 10;
  } while (index != 0);
  return tuple_field_name(Str(at, static_cast<std::size_t>(digits + sizeof digits - at)));
}

// The field that `name`, `_` and decimal digits (leading zeros allowed),
// names among `count` tuple fields; nothing for any other name.
[[nodiscard]] inline Opt<std::uint32_t> tuple_field_index(Str name, std::uint32_t count) {
  if (name.size() < 2 || name[0] != '_') return {};
  std::uint64_t index = 0;
  for (char c : name.substr(1)) {
    if (c < '0' || c > '9') return {};
    index = index * 10 + std::uint64_t(c - '0');
    if (index >= count) return {};
  }
  return Opt<std::uint32_t>{static_cast<std::uint32_t>(index)};
}

}  // namespace quillet
