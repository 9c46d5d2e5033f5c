// The placeholder shorthand: `{name}` and `{0}` become `{}` holes, and the
// names `name` and `_0` become the arguments that `write!` is handed.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

#include "base/buf.h"
#include "base/opt.h"
#include "base/str.h"
#include "syntax/token.h"

namespace quillet {

// One argument of a message's `write!`: the name a placeholder gave.
struct Placeholder {
  Str name;
  bool raw = false;        // a keyword, which only `r#name` declares a field with
  bool bound = false;      // a field of the value being printed has this name
  Span span = call_site;   // located at the message; once bound, resolving at the field
};

// A message, ready to be written with `write!`.
struct Message {
  Token format_literal;            // a string literal token (its text and span)
  Str value;                       // the literal's value, escapes resolved
  View<Placeholder> placeholders;  // in the order of the holes, located at the literal
  Span source = call_site;         // the literal as it was found: where its arguments point
};

// Reduces the shorthand of `m` in place, or leaves `m` untouched when any
// placeholder cannot be read.
void expand_shorthand(Message& m);

// The first format trait of `text` that `write!` does not know (`Q` of
// `{x:Q}`), read as the compiler reads a format string; none when every
// trait is known or when the compiler refuses the text for another fault
// first. A non-ASCII character is taken for an identifier's, so a word the
// compiler would refuse as a syntax error may be reported here.
[[nodiscard]] Opt<Str> unknown_format_trait(Str text);

// The character after which the compiler's parser of `text` gives, for its
// first fault, a hint whose suggestion it lays onto the literal's span
// without checking that span's text: `?` for `{x?}` (a `:` missing), `#`,
// `x` or `X` for `{x:?#}` (the `?` first). Off a rewritten text that
// suggestion may land inside a multi-byte character, where it panics.
[[nodiscard]] Opt<Str> blind_format_hint(Str text);

// Whether the compiler's error for an argument of `text` that no hole uses
// may place a note or a suggestion inside the literal, unchecked like the
// hints above: the argument is named as a hole that captures the name
// itself (`{{{a}`, the shorthand's reading of `{a{{a}`: `redundant
// argument`), or the text has a `%` or a `$`, where the compiler looks for
// printf's or a shell's syntax (`{{}}%d`). The error's message, or none.
[[nodiscard]] Opt<Str> misplaced_argument_note(Str text, View<Placeholder> arguments);

// The three above in one reading of `text`.
struct FormatFaults {
  Opt<Str> unknown_trait;
  Opt<Str> hint;
  Opt<Str> unused;
};
[[nodiscard]] FormatFaults format_faults(Str text, View<Placeholder> arguments);

// The name of a positional placeholder (`_` and its digits), in the current
// arena; advances `rest`.
[[nodiscard]] Str take_int(Str& rest);
// The name of a named placeholder; advances `rest`.
[[nodiscard]] Str take_ident(Str& rest);

}  // namespace quillet
