// The placeholder shorthand. `write!` cannot see the fields of the value it
// prints, so each `{name}` hands its name over as a format argument and keeps
// only its hole (and format spec) in the text.
#include "fmt.h"

#include "syntax/literal.h"
#include "syntax/tuple_field.h"

namespace quillet {
namespace fmt_detail {

[[nodiscard]] bool is_digit(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
[[nodiscard]] bool is_ident_char(char c) { return is_digit(c) || is_letter(c) || c == '_'; }

// Keywords that a field can only be declared with as `r#name`; the argument
// must be raw as well to name that field. `self`, `Self`, `super`, `crate` and
// `_` cannot be raw and stay as they are.
[[nodiscard]] bool needs_raw(Str name) {
  if (name.size() < 2 || name.size() > 8 || name[0] < 'a' || name[0] > 'y') return false;
  static constexpr Str keywords[] = {
      "abstract", "as",     "async",    "await",   "become", "box",    "break",  "const",  "continue",
      "do",       "dyn",    "else",     "enum",    "extern", "false",  "final",  "fn",     "for",
      "gen",      "if",     "impl",     "in",      "let",    "loop",   "macro",  "match",  "mod",
      "move",     "mut",    "override", "priv",    "pub",    "ref",    "return", "static", "struct",
      "trait",    "true",   "try",      "type",    "typeof", "unsafe", "unsized", "use",   "virtual",
      "where",    "while",  "yield",
  };
  for (Str k : keywords)
    if (k[0] == name[0] && k == name) return true;
  return false;
}

[[nodiscard]] Str take_while(Str& rest, bool (*accept)(char)) {
  std::size_t n = 0;
  while (n < rest.size() && accept(rest[n])) ++n;
  Str name = rest.substr(0, n);
  rest.remove_prefix(n);
  return name;
}

}  // namespace fmt_detail

Str take_int(Str& rest) { return tuple_field_name(fmt_detail::take_while(rest, fmt_detail::is_digit)); }

Str take_ident(Str& rest) { return fmt_detail::take_while(rest, fmt_detail::is_ident_char); }

void expand_shorthand(Message& m) {
  const Span span = m.format_literal.span;
  TextBuf reduced;
  reduced.reserve(m.value.size());
  Buf<Placeholder> placeholders;
  Str rest = m.value;
  for (;;) {
    std::size_t brace = rest.find('{');
    if (brace == npos) break;
    reduced.append(rest.substr(0, brace + 1));
    rest.remove_prefix(brace + 1);
    if (!rest.empty() && rest.front() == '{') {
      reduced.push_back('{');
      rest.remove_prefix(1);
      continue;
    }
    // Any placeholder we cannot read leaves the whole message as written.
    if (rest.empty()) return;
    Str name;
    if (fmt_detail::is_digit(rest.front())) {
      name = take_int(rest);
    } else if (fmt_detail::is_letter(rest.front()) || rest.front() == '_') {
      name = take_ident(rest);
      // A name that goes on past ASCII (`größe`) is more than `take_ident`
      // can read: its ASCII head would name another variable.
      if (!rest.empty() && static_cast<unsigned char>(rest.front()) >= 0x80) return;
    } else {
      return;
    }
    if (rest.empty()) return;
    placeholders.push_back({name, fmt_detail::needs_raw(name), false, span});
  }
  reduced.append(rest);

  Token lit;
  lit.kind = Kind::literal;
  lit.lit = LitForm::value;
  lit.text = reduced.str();
  lit.span = span;
  m.format_literal = lit;
  m.value = lit.text;
  m.placeholders = placeholders.trimmed();
}

}  // namespace quillet
