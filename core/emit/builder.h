// The token-stream builder: appends generated tokens to a flat stream.
// Every token it makes carries the call-site span unless one is given.
// The methods live out of line: they are called from everywhere, and
// inlining the buffer's growth into every call site costs build time.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

#include "syntax/token.h"

namespace quillet {

class Builder {
 public:
  explicit Builder(TokenStream& out) : out_(out) {}

  void ident(Str text, Span span = call_site, bool raw = false);
  // `_` followed by `index` in decimal: the binding of a tuple field.
  void tuple_binding(std::uint32_t index, Span span = call_site);

  void punct(char c, Spacing spacing = Spacing::alone, Span span = call_site);
  // A multi-character operator such as `::`, `->` or `=>`: all but the last
  // character are joint.
  void op(Str chars, Span span = call_site);
  // A path separator whose second `:` has its own span (mixed-site in bounds).
  void path_sep(Span first, Span second);

  // A string literal holding `value`.
  void string_value(Str value, Span span = call_site);
  // A literal from fixed source text, e.g. "\": \"".
  void parsed_literal(Str text, Span span = call_site);

  // An open group, which only the builder that opened it closes: a type of
  // its own, so that no token index passes for one (checked builds check
  // the builder too).
  class Group {
    friend class Builder;
    std::uint32_t at_ = 0;
#if defined(QUILLET_CHECKED)
    const Builder* owner_ = nullptr;
#endif
  };

  // Opens a group; children appended until the matching `close` belong to it.
  [[nodiscard]] Group open(Delim delim, Span span = call_site);
  // Puts `before` and a group's opening in front of what the stream holds,
  // which becomes the group's first children: a long stream wrapped without
  // a copy of it.
  [[nodiscard]] Group open_in_front(Tokens before, Delim delim, Span span = call_site);
  void close(Group group);

  // Copies whole trees of another stream, spans and all; a token that came
  // from the input stays marked so (`Token::from_input`).
  void append(Tokens src, TokRange r);
  void append(Tokens src);
  void append(const Token& t);

 private:
  Token& push(Kind kind, Span span);
  void literal(LitForm form, Str text, Span span);

  TokenStream& out_;
};

}  // namespace quillet
