// The placeholder shorthand: `{name}` and `{0}` become `{}` holes plus the
// format arguments `name` and `_0`.
#pragma once

#include <string>
#include <string_view>

namespace quillet {

struct Display;

// Reduces the shorthand of `d` in place, or leaves `d` untouched when any
// placeholder cannot be read.
void expand_shorthand(Display& d);

// The name of a positional placeholder (`_` and its digits); advances `rest`.
[[nodiscard]] std::string take_int(std::string_view& rest);
// The name of a named placeholder; advances `rest`.
[[nodiscard]] std::string take_ident(std::string_view& rest);

}  // namespace quillet
