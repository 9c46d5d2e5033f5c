/*
 * Builds a flat token stream in which a group's token comes before its contents and stores how
 * many tokens they take. New tokens start from a blank copy, and each method then sets the fields
 * its kind uses. A group is opened at the end, or in front of what is already there, and closed
 * through the `Group` handle once its contents are in.
 */
#include "emit/builder.h"

#include <cstring>

#include "syntax/tuple_field.h"

namespace quillet {

namespace builder_detail {

// A token with nothing set: every field at its default.
constexpr Token blank{};

// `t` made anew: of `kind`, at `span`, nothing else set. One copy of a
// blank token is a few wide stores where the fields one by one are ten.
QUILLET_HOT Token& made(Token& t, Kind kind, Span span) {
  // The slot's bytes are unset until this copy, so it must come before the fields are stored.
  std::memcpy(static_cast<void*>(&t), &blank, sizeof(Token));
  t.kind = kind;
  t.span = span;
  return t;
}

}  // namespace builder_detail

Token& Builder::push(Kind kind, Span span) { return builder_detail::made(out_.push_unset(), kind, span); }

void Builder::literal(LitForm form, Str text, Span span) {
  Token& t = push(Kind::literal, span);
  t.lit = form;
  t.text = text;
}

void Builder::ident(Str text, Span span, bool raw) {
  Token& t = push(Kind::ident, span);
  t.text = text;
  t.raw = raw;
}

void Builder::tuple_binding(std::uint32_t index, Span span) { ident(tuple_field_name(index), span); }

void Builder::punct(char c, Spacing spacing, Span span) {
  Token& t = push(Kind::punct, span);
  t.ch = c;
  t.spacing = spacing;
}

void Builder::op(Str chars, Span span) {
  for (std::size_t i = 0; i < chars.size(); ++i)
    punct(chars[i], i + 1 < chars.size() ? Spacing::joint : Spacing::alone, span);
}

void Builder::path_sep(Span first, Span second) {
  punct(':', Spacing::joint, first);
  punct(':', Spacing::alone, second);
}

void Builder::string_value(Str value, Span span) { literal(LitForm::value, value, span); }
void Builder::parsed_literal(Str text, Span span) { literal(LitForm::parsed, text, span); }

Builder::Group Builder::open(Delim delim, Span span) {
  Group g;
  // A position rather than a pointer, as the stream may move when it grows.
  g.at_ = static_cast<std::uint32_t>(out_.size());
#if defined(QUILLET_CHECKED)
  g.owner_ = this;
#endif
  push(Kind::group, span).delim = delim;
  return g;
}

// Wraps the whole existing stream. With 2 tokens in `before` and 5 in the stream, the 5 move to 3
// to 7, the group lands at 2, and closing at size 8 gives `len` 5. The shift leaves the position
// in any `Group` still open out of date, while lengths already set stay right, being counts.
Builder::Group Builder::open_in_front(Tokens before, Delim delim, Span span) {
  Token* front = out_.push_front_unset(before.size() + 1);
  if (!before.empty()) std::memcpy(static_cast<void*>(front), before.data(), std::size_t(before.size()) * sizeof(Token));
  builder_detail::made(front[before.size()], Kind::group, span).delim = delim;
  Group g;
  g.at_ = before.size();
#if defined(QUILLET_CHECKED)
  g.owner_ = this;
#endif
  return g;
}

void Builder::close(Group group) {
#if defined(QUILLET_CHECKED)
  QUILLET_CHECK(group.owner_ == this && out_[group.at_].is_group());
#endif
  out_[group.at_].len = static_cast<std::uint32_t>(out_.size() - group.at_ - 1);
}

// `r` is half-open and counts from the start of `src`.
void Builder::append(Tokens src, TokRange r) { out_.append(src.data() + r.begin, r.end - r.begin); }
void Builder::append(Tokens src) { out_.append(src); }
void Builder::append(const Token& t) { out_.push_back(t); }

}  // namespace quillet
