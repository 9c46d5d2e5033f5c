// A Rust lexer: source text in, the token tree the compiler hands a proc
// macro out. Doc comments become `#[doc = "…"]` attributes, punctuation is
// split into single-character puncts with the compiler's joint/alone
// spacing, and every token carries the span of its source text.
//
// It serves the command-line tool and the tests; the proc-macro build does
// not need it (the compiler lexes for us there).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/token.h"

namespace quillet {

// Where a token comes from. Byte offsets index `LexedSource::text`, the
// source as the compiler sees it: without a byte order mark and with CRLF
// line ends turned into LF. Lines and columns count from 1, and a column
// counts characters (not bytes), as the compiler's diagnostics do.
struct SourceSpan {
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
  std::uint32_t line = 1;
  std::uint32_t col = 1;
  std::uint32_t end_line = 1;  // the position of `hi`
  std::uint32_t end_col = 1;
};

struct LexError {
  std::string message;
  std::string code;  // the compiler's error code, e.g. "E0765", or empty
  SourceSpan span;
};

struct LexedSource {
  std::string text;              // the normalised source
  TokenStream tokens;            // flat, as token.h describes
  std::vector<SourceSpan> spans;  // indexed by `Token::span`
  std::vector<LexError> errors;   // empty when the source lexed cleanly
};

struct LexOptions {
  // 2015, 2018, 2021 or 2024. From 2021 on, `ident"…"`, `ident'…` and
  // `ident#` are reserved prefixes and so errors; 2024 lexes as 2021.
  int edition = 2021;
};

// Never throws for any input (bar allocation failure), and never recurses
// per level of nesting. A group's span covers it from its opening to its
// closing delimiter; the tokens of one doc comment all share its span.
[[nodiscard]] LexedSource lex(std::string_view source, LexOptions options = {});

// The position of byte offset `pos` of `text` (clamped to its end), for
// spans the lexer did not make itself.
[[nodiscard]] SourceSpan locate(std::string_view text, std::uint32_t lo, std::uint32_t hi);

// `text` as `char::escape_debug` writes it, one character at a time: the
// form the compiler gives a doc comment's literal.
[[nodiscard]] std::string escape_debug(std::string_view text);

// Unicode classes of the lexer, exposed for the tests.
[[nodiscard]] bool is_xid_start(char32_t c);
[[nodiscard]] bool is_xid_continue(char32_t c);
[[nodiscard]] bool is_pattern_white_space(char32_t c);

}  // namespace quillet
