// The placeholder shorthand: `{name}` and `{0}` become `{}` holes plus the
// format arguments `name` and `_0`.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

#include "base/str.h"

namespace quillet {

struct Display;

// Reduces the shorthand of `d` in place, or leaves `d` untouched when any
// placeholder cannot be read.
void expand_shorthand(Display& d);

// The name of a positional placeholder (`_` and its digits), in the current
// arena; advances `rest`.
[[nodiscard]] Str take_int(Str& rest);
// The name of a named placeholder; advances `rest`.
[[nodiscard]] Str take_ident(Str& rest);

}  // namespace quillet
