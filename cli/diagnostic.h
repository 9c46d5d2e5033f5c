// Diagnostics in the compiler's own layout: the message, ` --> file:line:col`
// and the source lines with carets under the span (or the `/ | |_^` frame of
// a span over several lines), then `= help:` and `= note:` lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/lex.h"
#include "source_lines.h"

namespace quillet::cli {

struct Diagnostic {
  std::string level = "error";
  std::string code;     // e.g. "E0765", or empty
  std::string message;
  SourceSpan span;
  std::string label;  // written after the carets, e.g. "not found in this scope"
  // A span on one line with its own label, drawn with `-` under it: the
  // derive a macro-made error comes from ("in this derive macro expansion").
  // It lies before the main span or inside a main span over several lines.
  struct Secondary {
    SourceSpan span;
    std::string label;
  };
  std::vector<Secondary> secondary;
  std::vector<std::string> notes;  // "help: …", "note: …"
  // A help that replaces the whole span with `replacement`, shown as a diff.
  std::string suggestion;   // its message, or empty
  std::string replacement;
};

// `color` adds the compiler's terminal colours.
[[nodiscard]] std::string render(const Diagnostic& d, std::string_view file, const SourceLines& lines,
                                 bool color = false);
// The one-line form: `file:line:col: error[CODE]: message: label`.
[[nodiscard]] std::string render_short(const Diagnostic& d, std::string_view file, bool color = false);

// One diagnostic of `text`; indexes the text each time.
[[nodiscard]] std::string render(const Diagnostic& d, std::string_view file, std::string_view text,
                                 bool color = false);

}  // namespace quillet::cli
