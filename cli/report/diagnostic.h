// Diagnostics in the compiler's own layout: the message, ` --> file:line:col`
// and the source lines with carets under the span (or the `/ | |_^` frame of
// a span over several lines), then `= help:` and `= note:` lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/lex.h"
#include "report/source_lines.h"

namespace quillet::cli {

// A definition in another file: the source it lies in and its span there.
struct DefSite {
  std::string file;      // as rustc names it
  std::string original;  // the file as read
  std::string text;      // normalised, as the span counts
  SourceSpan span;
};

// The macro a diagnostic's main span comes from, as rustc's JSON gives it.
struct Expansion {
  SourceSpan call;            // where it was called: the derive's path
  std::string name;           // e.g. "#[derive(Display)]"
  const DefSite* def = nullptr;  // where it is defined, when known
};

struct Diagnostic {
  std::string level = "error";
  std::string code;     // e.g. "E0765", or empty
  bool lint = false;    // `code` names a lint: rustc gives it in JSON only
  std::string message;
  SourceSpan span;
  std::string label;  // written after the carets, e.g. "not found in this scope"
  // More primary spans, after the main one on its line (the holes a format
  // string counts, `^^ ^^`), or on it with labels of their own, drawn below
  // its label.
  struct Primary {
    SourceSpan span;
    std::string label;
  };
  std::vector<Primary> also;
  // A span on one line with its own label, drawn with `-` under it: the
  // derive a macro-made error comes from ("in this derive macro expansion"),
  // the attribute a lint points on to. Any number of them, before or after
  // the main span, on its lines or others, are drawn as the compiler draws
  // them.
  struct Secondary {
    SourceSpan span;
    std::string label;
    bool backtrace = false;  // the derive's place from the macro backtrace, not a span of the error
  };
  std::vector<Secondary> secondary;
  std::vector<std::string> notes;  // "help: …", "note: …"
  std::vector<std::string> tool_only;  // children that only the JSON form carries, as `notes`
  std::optional<Expansion> expansion;  // shown in JSON only; the renderer draws the backtrace from `secondary`
  // A help that replaces the whole span with `replacement`, shown as a diff;
  // or, `inline_suggestion`, after the carets (`help: …: `…``), as the
  // compiler shows a short one.
  std::string suggestion;   // its message, or empty
  std::string replacement;
  bool inline_suggestion = false;
  bool placeholders = false;  // the replacement holds `/* … */` for the user to fill in
  // The label after the carets: `label`, or an inline suggestion.
  [[nodiscard]] std::string shown_label() const {
    return inline_suggestion ? "help: " + suggestion + ": `" + replacement + "`" : label;
  }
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
