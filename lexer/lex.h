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
  std::string note;  // a "note: …" line under the snippet, or empty
};

// How a lexed token's text is read off the source.
enum class LexForm : std::uint8_t {
  plain,              // the text is the source range
  raw_ident,          // `r#name`: the name after `r#`
  lifetime_name,      // `'a`: the name after `'`
  raw_lifetime_name,  // `'r#a`: the name after `'r#`
  doc_group,          // the `[…]` of a doc comment
  doc_name,           // its `doc`
  line_doc_text,      // its literal: the text after `///` or `//!`, escaped
  block_doc_text,     // its literal: the text inside `/**`/`/*!` and `*/`, escaped
};

// One token of a lexed file, flat as in token.h (a group is followed by its
// `len` nested entries), its text a view of the source so that lexing a
// large file allocates nothing per token. The tokens of a lifetime carry
// the whole lifetime's range, those of a doc comment the whole comment's.
struct LexToken {
  std::uint32_t lo = 0;
  std::uint32_t hi = 0;
  std::uint32_t len = 0;
  Kind kind = Kind::punct;
  Spacing spacing = Spacing::alone;
  LexForm form = LexForm::plain;
  char ch = 0;  // a punct's character; a group's opening delimiter

  // The predicates of the core's `Token`, read as the grammar reads.
  [[nodiscard]] bool is_punct(char c) const { return kind == Kind::punct && ch == c; }
  [[nodiscard]] bool is_joint(char c) const { return is_punct(c) && spacing == Spacing::joint; }
  [[nodiscard]] bool is_group() const { return kind == Kind::group; }
  [[nodiscard]] bool is_group(char open) const { return kind == Kind::group && ch == open; }
  [[nodiscard]] bool is_ident() const { return kind == Kind::ident; }
  [[nodiscard]] bool is_literal() const { return kind == Kind::literal; }
};
static_assert(sizeof(LexToken) == 16, "LexToken is the lexer's hot data: keep it small");

struct LexedSource {
  std::string text;               // the normalised source
  std::vector<LexToken> tokens;
  std::vector<LexError> errors;   // empty when the source lexed cleanly

  // An identifier's name (without `r#` or `'`), a punct's character or a
  // literal's source text (for a doc comment, its unescaped text).
  [[nodiscard]] std::string_view token_text(std::uint32_t i) const;
  [[nodiscard]] bool is_ident(std::uint32_t i, std::string_view name) const;
  // `#[…]` at `i`, both tokens before `end`.
  [[nodiscard]] bool is_outer_attr(std::uint32_t i, std::uint32_t end) const {
    return i + 1 < end && tokens[i].is_punct('#') && tokens[i + 1].is_group('[');
  }
  [[nodiscard]] std::uint32_t next_tree(std::uint32_t i) const {
    return i + (tokens[i].kind == Kind::group ? tokens[i].len + 1 : 1);
  }
};

struct LexOptions {
  // 2015, 2018, 2021 or 2024. From 2021 on, `ident"…"`, `ident'…` and
  // `ident#` are reserved prefixes and so errors; 2024 lexes as 2021.
  int edition = 2021;
};

// Never throws for any input (bar allocation failure), and never recurses
// per level of nesting. A group's range covers it from its opening to its
// closing delimiter.
[[nodiscard]] LexedSource lex(std::string_view source, LexOptions options = {});

// The lexed tokens from `begin` to `end`, by their positions in the source's
// list, which are their indices in its token stream.
[[nodiscard]] inline TokRange lexed_range(std::uint32_t begin, std::uint32_t end) {
  return {TokenIndex(begin), TokenIndex(end)};
}

// The trees [r.begin, r.end) of a lexed file as core tokens. Each token's
// span is the index of the lexed token it comes from. Their text refers to
// `lx.text` where it can (and is kept in the current arena otherwise), so
// they must not outlive `lx`.
[[nodiscard]] TokenStream to_token_stream(const LexedSource& lx, TokRange r);
[[nodiscard]] TokenStream to_token_stream(const LexedSource& lx);

// Lines and columns of a text, for any offsets in any order. A lookup costs
// a binary search and a scan of at most one stride, however long the line:
// a file of one long line may hold thousands of spans.
class LineIndex {
 public:
  explicit LineIndex(std::string_view text);
  [[nodiscard]] SourceSpan locate(std::uint32_t lo, std::uint32_t hi) const;
  // The span of lexed token `span` (a span id of `to_token_stream`).
  [[nodiscard]] SourceSpan span_of(const LexedSource& lx, Span span) const;
  // Line `n` (1-based) without its line end, and the offset it starts at.
  [[nodiscard]] std::string_view line(std::uint32_t n) const;
  [[nodiscard]] std::uint32_t line_start(std::uint32_t n) const;
  [[nodiscard]] std::uint32_t line_count() const { return static_cast<std::uint32_t>(starts_.size()); }
  // Characters in [0, pos).
  [[nodiscard]] std::uint32_t chars_before(std::uint32_t pos) const;

  static constexpr std::uint32_t stride = 256;

 private:
  void position(std::uint32_t pos, std::uint32_t& line, std::uint32_t& col) const;
  std::string_view text_;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> chars_;  // characters before each multiple of `stride`
};

// `text` as `char::escape_debug` writes it, one character at a time: the
// form the compiler gives a doc comment's literal.
[[nodiscard]] std::string escape_debug(std::string_view text);

// `text` in Unicode normal form C, as the compiler keeps identifiers.
[[nodiscard]] std::string nfc_normalize(std::string_view text);

// Appends `c` to `out` in UTF-8.
void append_utf8(std::string& out, char32_t c);

// Unicode classes of the lexer, exposed for the tests.
[[nodiscard]] bool is_xid_start(char32_t c);
[[nodiscard]] bool is_xid_continue(char32_t c);
[[nodiscard]] bool is_pattern_white_space(char32_t c);

}  // namespace quillet
