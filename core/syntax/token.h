// The token model shared by every layer: a token tree stored as one flat
// vector. A group entry is followed by the entries it contains; its `len`
// says how many, so a whole subtree is a contiguous range and walking or
// copying never needs recursion.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

#include <cstdint>

#include "base/buf.h"
#include "base/index.h"
#include "base/str.h"

namespace quillet {

// The position of a token in a stream: what a stream is indexed by, and
// what the parser's results point at. A step to another entry is written
// out (`next`), and `None` is no token.
struct TokenIndex : IndexBase<TokenIndex> {
  std::uint32_t index = none_index;

  QUILLET_HOT constexpr TokenIndex() noexcept {}
  QUILLET_HOT constexpr explicit TokenIndex(std::uint32_t i) noexcept : index(i) {}
  static const TokenIndex None;

  [[nodiscard]] QUILLET_HOT constexpr bool has_value() const { return index != none_index; }

  // The entry `n` places after this one.
  [[nodiscard]] QUILLET_HOT constexpr TokenIndex next(std::uint32_t n = 1) const { return TokenIndex(index + n); }
};
inline constexpr TokenIndex TokenIndex::None{none_index};

// A span is an index into the caller's table of input spans, or one of the
// two spans the compiler provides for generated code. A span made without
// one is the call site's.
struct Span : IndexBase<Span> {
  std::uint32_t index = none_index;

  QUILLET_HOT constexpr Span() noexcept {}
  QUILLET_HOT constexpr explicit Span(std::uint32_t i) noexcept : index(i) {}
};
inline constexpr Span call_site{0xFFFF'FFFFu};
inline constexpr Span mixed_site{0xFFFF'FFFEu};
static_assert(Span{}.index == call_site.index);

enum class Kind : std::uint8_t { ident, punct, literal, group };
enum class Delim : std::uint8_t { paren, bracket, brace, none };
enum class Spacing : std::uint8_t { alone, joint };

// Where a literal's text comes from, which decides how the bridge rebuilds it.
enum class LitForm : std::uint8_t {
  input,   // an input literal: `text` is verbatim; the bridge reuses the token whose id is `span`
  value,   // a string literal made from the value `text` (the bridge escapes it)
  parsed,  // literal source text to be parsed, e.g. "\": \""
};

// A plain value: tokens are copied between streams all the time, and a copy
// must be a memcpy. The text lives elsewhere: in the input buffer, in a
// constant of the code, or in the expansion's arena.
struct Token {
  using Index = TokenIndex;  // a stream of tokens is indexed by token index

  Str text;   // ident (without `r#`), or literal text / value
  Span span = call_site;
  std::uint32_t len = 0;   // group: number of entries nested inside it
  Kind kind = Kind::punct;
  Delim delim = Delim::none;
  Spacing spacing = Spacing::alone;
  LitForm lit = LitForm::input;
  bool raw = false;        // ident written `r#name`
  char ch = 0;             // punct character
  // An input token, or a copy of one with nothing changed: the decoder sets
  // it, every copy keeps it, the builder's own tokens never have it, and
  // whoever changes a copied token clears it. The encoder hands such
  // tokens back to the bridge as the input's own.
  bool from_input = false;

  [[nodiscard]] QUILLET_HOT bool is_ident() const { return kind == Kind::ident; }
  [[nodiscard]] QUILLET_HOT bool is_ident(Str s) const { return kind == Kind::ident && !raw && text == s; }
  [[nodiscard]] QUILLET_HOT bool is_punct(char c) const { return kind == Kind::punct && ch == c; }
  [[nodiscard]] QUILLET_HOT bool is_joint(char c) const { return is_punct(c) && spacing == Spacing::joint; }
  [[nodiscard]] QUILLET_HOT bool is_literal() const { return kind == Kind::literal; }
  [[nodiscard]] QUILLET_HOT bool is_group() const { return kind == Kind::group; }
  [[nodiscard]] QUILLET_HOT bool is_group(Delim d) const { return kind == Kind::group && delim == d; }
  // Entries covered by this token, itself included.
  [[nodiscard]] QUILLET_HOT std::uint32_t extent() const { return kind == Kind::group ? len + 1 : 1; }
};

static_assert(QUILLET_TRIVIAL(Token));
static_assert(QUILLET_TRIVIAL(TokenIndex) && QUILLET_TRIVIAL(Span));
static_assert(sizeof(TokenIndex) == 4 && sizeof(Span) == 4);
static_assert(sizeof(Token) == 32);

// A stream being built, and a stream being read (which a built one converts to).
using TokenStream = Buf<Token>;
using Tokens = View<Token>;

// A run of whole trees: entries [begin, end) of a stream.
struct TokRange {
  TokenIndex begin{0};
  TokenIndex end{0};
  [[nodiscard]] QUILLET_HOT bool empty() const { return begin >= end; }
  // How many entries it covers.
  [[nodiscard]] QUILLET_HOT std::uint32_t size() const { return end.index - begin.index; }
};
static_assert(sizeof(TokRange) == 8);

// The index just past a stream's last entry, and the run of all its entries.
[[nodiscard]] QUILLET_HOT TokenIndex end_of(Tokens ts) { return TokenIndex(ts.size()); }
[[nodiscard]] QUILLET_HOT TokRange whole_stream(Tokens ts) { return {TokenIndex(0), end_of(ts)}; }

// Index of the tree after the one starting at `i`.
[[nodiscard]] inline TokenIndex next_tree(Tokens ts, TokenIndex i) {
  return TokenIndex(i.index + ts[i].extent());
}

// The trees nested directly inside the group at `g`.
[[nodiscard]] inline TokRange group_inner(Tokens ts, TokenIndex g) {
  return {TokenIndex(g.index + 1), TokenIndex(g.index + 1 + ts[g].len)};
}

// Index of the last top-level tree of a non-empty range.
[[nodiscard]] inline TokenIndex last_tree(Tokens ts, TokRange r) {
  TokenIndex last = r.begin;
  for (TokenIndex i = r.begin; i < r.end; i = next_tree(ts, i)) last = i;
  return last;
}

}  // namespace quillet
