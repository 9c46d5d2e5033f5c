// Diagnostics in the compiler's own layout: the message, ` --> file:line:col`
// and the source lines with carets under the span (or the `/ | |_^` frame of
// a span over several lines), then `= help:` and `= note:` lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lexer/lex.h"

namespace quillet::cli {

struct Diagnostic {
  std::string level = "error";
  std::string code;     // e.g. "E0765", or empty
  std::string message;
  SourceSpan span;
  std::string label;  // written after the carets, e.g. "not found in this scope"
  std::vector<std::string> notes;  // "help: …", "note: …"
  // A help that replaces the whole span with `replacement`, shown as a diff.
  std::string suggestion;   // its message, or empty
  std::string replacement;
};

// `text` is the source the span refers to (the lexer's normalised text).
// `color` adds the compiler's terminal colours.
[[nodiscard]] std::string render(const Diagnostic& d, std::string_view file, std::string_view text,
                                 bool color = false);

// Columns that the compiler gives the text when it shows it: a tab is four,
// wide East Asian characters and emoji two, combining marks none.
[[nodiscard]] std::size_t display_width(std::string_view text);

}  // namespace quillet::cli
