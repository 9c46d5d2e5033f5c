/*
 * Appends tokens to one flat stream, in which a group is a single token followed by its contents.
 * The methods that make tokens go through `push`, which sets kind and span, and then fill in what
 * that kind needs. `open` and `close` bracket a group, whose length is known only at the close.
 */
#include "build/builder.h"

#include <string>

namespace quillet {

Token& Builder::push(Kind kind, Span span) {
  Token& t = out_.emplace_back();
  t.kind = kind;
  t.span = span;
  return t;
}

void Builder::literal(LitForm form, std::string_view text, Span span) {
  Token& t = push(Kind::literal, span);
  t.lit = form;
  t.text = text;
}

void Builder::ident(std::string_view text, Span span, bool raw) {
  Token& t = push(Kind::ident, span);
  t.text = text;
  t.raw = raw;
}

void Builder::tuple_binding(std::uint32_t index, Span span) { ident(keep_text("_" + std::to_string(index)), span); }

void Builder::punct(char c, Spacing spacing, Span span) {
  Token& t = push(Kind::punct, span);
  t.ch = c;
  t.spacing = spacing;
}

// `=>` becomes a joint `=` and an alone `>`; one character is just alone, and empty text appends
// nothing.
void Builder::op(std::string_view chars, Span span) {
  for (std::size_t i = 0; i < chars.size(); ++i)
    punct(chars[i], i + 1 < chars.size() ? Spacing::joint : Spacing::alone, span);
}

void Builder::path_sep(Span first, Span second) {
  punct(':', Spacing::joint, first);
  punct(':', Spacing::alone, second);
}

void Builder::string_value(std::string_view value, Span span) { literal(LitForm::value, value, span); }
void Builder::parsed_literal(std::string_view text, Span span) { literal(LitForm::parsed, text, span); }

std::uint32_t Builder::open(Delim delim, Span span) {
  // Taken before the push, so it is the position of the group token itself.
  auto at = static_cast<std::uint32_t>(out_.size());
  push(Kind::group, span).delim = delim;
  return at;
}

// Nested tokens count too: a group at 3, closed when the stream holds 7, gets `len` 3 (tokens 4 to
// 6).
void Builder::close(std::uint32_t group) { out_[group].len = static_cast<std::uint32_t>(out_.size() - group - 1); }

void Builder::append(const TokenStream& src, TokRange r) {
  out_.insert(out_.end(), src.begin() + r.begin, src.begin() + r.end);
}
void Builder::append(const TokenStream& src) { out_.insert(out_.end(), src.begin(), src.end()); }
void Builder::append(const Token& t) { out_.push_back(t); }

}  // namespace quillet
