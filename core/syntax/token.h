// The token model shared by every layer: a token tree stored as one flat
// vector. A group entry is followed by the entries it contains; its `len`
// says how many, so a whole subtree is a contiguous range and walking or
// copying never needs recursion.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

#include <cstdint>

#include "base/buf.h"
#include "base/str.h"

namespace quillet {

// A span is an index into the caller's table of input spans, or one of the
// two spans the compiler provides for generated code.
// Spans and token indices are still bare integers, unlike `Builder::Group`:
// every generator and the tool's readers take them, a change of its own.
using Span = std::uint32_t;
inline constexpr Span call_site = 0xFFFF'FFFFu;
inline constexpr Span mixed_site = 0xFFFF'FFFEu;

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
static_assert(sizeof(Token) <= 32);

// A stream being built, and a stream being read (which a built one converts to).
using TokenStream = Buf<Token>;
using Tokens = View<Token>;

// A run of whole trees: entries [begin, end) of a stream.
struct TokRange {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;
  [[nodiscard]] QUILLET_HOT bool empty() const { return begin >= end; }
};

// Index of the tree after the one starting at `i`.
[[nodiscard]] inline std::uint32_t next_tree(Tokens ts, std::uint32_t i) {
  return i + ts[i].extent();
}

// The trees nested directly inside the group at `g`.
[[nodiscard]] inline TokRange group_inner(Tokens ts, std::uint32_t g) {
  return {g + 1, g + 1 + ts[g].len};
}

// Index of the last top-level tree of a non-empty range.
[[nodiscard]] inline std::uint32_t last_tree(Tokens ts, TokRange r) {
  std::uint32_t last = r.begin;
  for (std::uint32_t i = r.begin; i < r.end; i = next_tree(ts, i)) last = i;
  return last;
}

}  // namespace quillet
