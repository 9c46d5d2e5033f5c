// What the compiler's `format_args!` says of each message the derive hands
// it: the format string's grammar (rustc_parse_format) and the checks of its
// arguments (unknown traits, positional counts, `N$`, `name$`, `.*`), with
// their wording and spans, and the names the string captures itself.
//
// Out of reach: whether an argument's type implements the trait or is a
// `usize` for a width; that takes a type checker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/diagnostic.h"
#include "lexer/lex.h"

namespace quillet::cli {

// One literal as `format_args!` sees it.
struct FormatInput {
  std::string_view value;    // the literal's value
  std::string_view snippet;  // the source text under its span
  std::uint32_t lo = 0, hi = 0;  // its span's bytes, where errors without a place of their own point
  int raw_hashes = -1;       // a raw literal `r#"…"#` and its hashes; -1 for a cooked one
  std::size_t arguments = 0; // the explicit arguments after it
  // Per argument: its span resolves in the derive's own context (a tuple
  // field's binding), so the compiler counts it apart from the message's.
  std::vector<bool> from_expansion;
  struct Bytes {
    std::uint32_t lo = 0, hi = 0;
  };
  std::vector<Bytes> argument_spans;  // where each argument points
  std::vector<std::string_view> argument_names;  // each argument's identifier, without `r#`
};

struct FormatVerdict {
  // In the order the compiler emits them, while expanding.
  std::vector<Diagnostic> errors;
  // False when the call is dropped (a parse error): its explicit arguments
  // are then never resolved, so nothing is said of them.
  bool arguments_resolved = true;
  // Names the string uses but no argument gives: the compiler captures them
  // from the scope, and reports each that names nothing there (E0425).
  struct Capture {
    std::string name;
    SourceSpan span;
  };
  std::vector<Capture> captures;
};

[[nodiscard]] FormatVerdict check_format(const FormatInput& in, const LineIndex& lines);

// Whether any message needs looking at: a string without braces is always
// fine, and most messages are only text and `{}` holes.
[[nodiscard]] bool format_is_plain(std::string_view value, std::size_t arguments);

}  // namespace quillet::cli

namespace quillet {
struct Expansion;
}

namespace quillet::cli {

// Every message of an expansion checked as the compiler checks it.
struct MessagesVerdict {
  std::vector<Diagnostic> errors;
  // Per argument of the expansion's facts: whether its call is dropped, so
  // that nothing resolves it.
  std::vector<bool> dropped;
  // Captured names that no binding of their pattern gives, with the names
  // it binds, for E0425 once the rest of the target is known.
  struct Unbound {
    std::string name;
    SourceSpan span;
    std::string similar;
    std::uint32_t after = 0;  // resolved after the arguments before this index
  };
  std::vector<Unbound> unbound;
};

// `fallback`: where a span made by the derive points (its path).
[[nodiscard]] MessagesVerdict check_messages(const quillet::Expansion& e, const LexedSource& lx, const LineIndex& lines,
                                             const SourceSpan& fallback);

// A name as the compiler's messages show it: `r#type` for a keyword of the
// edition that a raw identifier can spell.
[[nodiscard]] std::string shown_name(std::string_view name, int edition);

}  // namespace quillet::cli
