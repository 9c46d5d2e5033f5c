// The token-stream builder: appends generated tokens to a flat stream.
// Every token it makes carries the call-site span unless one is given.
#pragma once

#include <string>
#include <string_view>

#include "syntax/token.h"

namespace quillet {

class Builder {
 public:
  explicit Builder(TokenStream& out) : out_(out) {}

  void ident(std::string_view text, Span span = call_site, bool raw = false) {
    Token& t = push(Kind::ident, span);
    t.text = text;
    t.raw = raw;
  }
  // `_` followed by `index` in decimal: the binding of a tuple field.
  void tuple_binding(std::uint32_t index, Span span = call_site) { ident("_" + std::to_string(index), span); }

  void punct(char c, Spacing spacing = Spacing::alone, Span span = call_site) {
    Token& t = push(Kind::punct, span);
    t.ch = c;
    t.spacing = spacing;
  }
  // A multi-character operator such as `::`, `->` or `=>`: all but the last
  // character are joint.
  void op(std::string_view chars, Span span = call_site) {
    for (std::size_t i = 0; i < chars.size(); ++i)
      punct(chars[i], i + 1 < chars.size() ? Spacing::joint : Spacing::alone, span);
  }
  // A path separator whose second `:` has its own span (mixed-site in bounds).
  void path_sep(Span first, Span second) {
    punct(':', Spacing::joint, first);
    punct(':', Spacing::alone, second);
  }

  // A string literal holding `value`.
  void string_value(std::string_view value, Span span = call_site) { literal(LitForm::value, value, span); }
  // A literal from fixed source text, e.g. "\": \"".
  void parsed_literal(std::string_view text, Span span = call_site) { literal(LitForm::parsed, text, span); }

  // Opens a group; children appended until the matching `close` belong to it.
  [[nodiscard]] std::uint32_t open(Delim delim, Span span = call_site) {
    auto at = static_cast<std::uint32_t>(out_.size());
    push(Kind::group, span).delim = delim;
    return at;
  }
  void close(std::uint32_t group) { out_[group].len = static_cast<std::uint32_t>(out_.size() - group - 1); }

  // Copies whole trees of another stream, spans and all.
  void append(const TokenStream& src, TokRange r) { out_.insert(out_.end(), src.begin() + r.begin, src.begin() + r.end); }
  void append(const TokenStream& src) { out_.insert(out_.end(), src.begin(), src.end()); }
  void append(const Token& t) { out_.push_back(t); }

  [[nodiscard]] TokenStream& stream() { return out_; }

 private:
  Token& push(Kind kind, Span span) {
    Token& t = out_.emplace_back();
    t.kind = kind;
    t.span = span;
    return t;
  }
  void literal(LitForm form, std::string_view text, Span span) {
    Token& t = push(Kind::literal, span);
    t.lit = form;
    t.text = text;
  }

  TokenStream& out_;
};

}  // namespace quillet
