// The placeholder shorthand. `write!` cannot see the fields of the value it
// prints, so each `{name}` hands its name over as a format argument and keeps
// only its hole (and format spec) in the text.
#include "fmt.h"

#include "base/chars.h"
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

// A format string as the compiler's parser walks it, one character at a
// time: just enough of its grammar to tell a parse error from a clean read.
class FormatReader {
 public:
  explicit FormatReader(Str text) : s_(text) {}

  // One reading of the whole text, as far as the compiler's parser goes:
  // the first unknown trait of a text read without fault, the hint of the
  // first faulty hole, and what the holes refer to.
  void read(bool record) {
    record_ = record;
    for (;;) {
      std::size_t at = next_brace();
      if (at == npos) return;
      i_ = at + 1;
      if (s_[at] == '}') {
        if (eat('}')) continue;
        fault_ = true;  // an unmatched `}`
        return;
      }
      if (eat('{')) continue;
      Str trait;
      if (!argument(trait)) {
        fault_ = true;
        return;
      }
      if (!trait_ && !trait.empty() && !known(trait)) trait_ = trait;
    }
  }

  [[nodiscard]] Opt<Str> unknown_trait() const { return fault_ ? Opt<Str>{} : trait_; }

  // The character of the first faulty hole's hint, when the compiler gives
  // one whose suggestion it lays onto the literal's span unchecked: `?`
  // before the `}` with no `:` (`{x?}`), or `#`, `x`, `X` after a `?` trait
  // (`{x:?#}`). The compiler reads no hole after a faulty one.
  [[nodiscard]] Opt<Str> blind_hint() const {
    static constexpr Str hints[] = {"?", "#", "x", "X"};
    if (!fault_ || hint_ == 0) return {};
    for (Str h : hints)
      if (h[0] == hint_) return h;
    return {};
  }

  // Whether an argument no hole uses has the name of a hole that captures
  // it (`{{{a}` handed `a`): the compiler's `redundant argument`, whose note
  // it places at that hole on the literal's span unchecked; or any argument
  // is unused in a text with a `%` or a `$`, where the compiler looks for
  // printf's or a shell's syntax and places its suggestions the same way.
  // The compiler's words for it, or none; only for a text read without
  // fault, and after `read(true)`.
  [[nodiscard]] Opt<Str> misplaced_note(View<Placeholder> arguments) const {
    if (fault_) return {};
    std::uint32_t unused = 0, redundant = 0;
    for (std::uint32_t k = implicit_; k < arguments.size(); ++k) {
      bool used = false;
      for (std::uint32_t n : indices_) used = used || n == k;
      if (used) continue;
      ++unused;
      bool named = false;
      for (Str name : names_) named = named || name == arguments[k].name;
      redundant += named ? 1 : 0;
    }
    if (redundant > 0) return Str(redundant == 1 ? "redundant argument" : "redundant arguments");
    if (unused == 0 || (s_.find('%') == npos && s_.find('$') == npos)) return {};
    return Str(unused == 1 ? "argument never used" : "multiple unused formatting arguments");
  }

 private:
  [[nodiscard]] bool at_end() const { return i_ >= s_.size(); }
  [[nodiscard]] bool at(char c) const { return !at_end() && s_[i_] == c; }
  [[nodiscard]] bool eat(char c) {
    if (!at(c)) return false;
    ++i_;
    return true;
  }
  [[nodiscard]] chars::Decoded peek(std::size_t at) const {
    if (at >= s_.size()) return {};
    chars::Decoded d = chars::decode(s_.data(), s_.size(), at);
    return d.len == 0 ? chars::Decoded{0xFFFD, 1} : d;
  }
  // Identifier characters; beyond ASCII every character but white space is
  // taken for one, as the core carries no Unicode identifier tables.
  [[nodiscard]] bool ident_start(std::size_t at) const {
    chars::Decoded d = peek(at);
    if (d.len == 0) return false;
    return d.ch >= 0x80 ? !chars::is_white_space(d.ch) : (is_letter(char(d.ch)) || d.ch == '_');
  }
  [[nodiscard]] bool ident_continue(std::size_t at) const {
    return ident_start(at) || (at < s_.size() && is_digit(s_[at]));
  }
  void skip_white_space() {
    for (chars::Decoded d = peek(i_); d.len != 0 && chars::is_white_space(d.ch); d = peek(i_)) i_ += d.len;
  }
  // A word, or empty; `_` alone is refused (false), a fault of its hole.
  [[nodiscard]] bool word(Str& out) {
    std::size_t start = i_;
    if (ident_start(i_))
      while (!at_end() && ident_continue(i_)) i_ += peek(i_).len;
    out = s_.substr(start, i_ - start);
    if (out == "_") underscore_ = true;
    return out != "_";
  }
  // Its value, kept below 2^16 as the compiler's `u16` (it refuses more).
  std::uint32_t integer() {
    std::uint32_t n = 0;
    for (; !at_end() && is_digit(s_[i_]); ++i_) n = (n * 10 + std::uint32_t(s_[i_] - '0')) & 0x1FFFF;
    return n;
  }
  // A width or precision: `N`, `N$` or `name$`; nothing when a word has no
  // `$` after it, which is then the trait.
  [[nodiscard]] bool count() {
    if (!at_end() && is_digit(s_[i_])) {
      std::uint32_t n = integer();
      if (eat('$') && record_) indices_.push_back(n);
      return true;
    }
    std::size_t start = i_;
    Str name;
    (void)word(name);  // `_` too reads on
    if (name.empty() || !eat('$')) i_ = start;
    return true;
  }
  // After `{`: a position or name, a spec, and the closing `}`.
  [[nodiscard]] bool argument(Str& trait) {
    // A `_` is a fault, but the compiler reads on to the hole's end, and a
    // hint there comes first.
    underscore_ = false;
    if (!at_end() && is_digit(s_[i_])) {
      std::uint32_t n = integer();
      if (record_) indices_.push_back(n);
    } else if (ident_start(i_)) {
      Str name;
      if (word(name) && record_) names_.push_back(name);
    } else {
      ++implicit_;
    }
    skip_white_space();
    if (eat(':') && !spec(trait)) return false;
    skip_white_space();
    if (eat('}')) return !underscore_;
    if (at('?') && i_ + 1 < s_.size() && s_[i_ + 1] == '}') hint_ = '?';
    return false;
  }
  // `[[fill]align][sign]['#']['0'][width]['.' precision][type]`
  [[nodiscard]] bool spec(Str& trait) {
    std::size_t second = i_ + peek(i_).len;
    if (peek(i_).len != 0 && second < s_.size() && (s_[second] == '<' || s_[second] == '>' || s_[second] == '^'))
      i_ = second;
    if (!eat('<') && !eat('>')) (void)eat('^');
    if (!eat('+')) (void)eat('-');
    (void)eat('#');
    bool width = false;
    if (eat('0')) width = eat('$');
    if (width && record_) indices_.push_back(0);
    if (!width && !count()) return false;
    if (eat('.')) {
      if (eat('*')) ++implicit_;
      else if (!count()) return false;
    }
    if (eat('x') || eat('X')) {
      (void)eat('?');
      return true;
    }
    if (eat('?')) {
      if (!at('#') && !at('x') && !at('X')) return true;
      hint_ = s_[i_];
      return false;
    }
    if (!word(trait)) trait = {};  // `_`: the hole reads on
    return true;
  }
  [[nodiscard]] static bool known(Str trait) {
    return trait == "e" || trait == "E" || trait == "o" || trait == "p" || trait == "b";
  }

  // The next `{` or `}` from `i_`, or npos.
  [[nodiscard]] std::size_t next_brace() const {
    for (std::size_t k = i_; k < s_.size(); ++k)
      if (s_[k] == '{' || s_[k] == '}') return k;
    return npos;
  }

  Str s_;
  std::size_t i_ = 0;
  bool record_ = false;
  bool fault_ = false;
  Opt<Str> trait_;
  char hint_ = 0;
  // What the holes refer to: implicit places (`{}`, `.*`), numbered ones
  // (`{1}`, `1$`) and names.
  std::uint32_t implicit_ = 0;
  Buf<std::uint32_t> indices_;
  Buf<Str> names_;
  bool underscore_ = false;  // the hole being read has a `_` name
};

}  // namespace fmt_detail

Opt<Str> unknown_format_trait(Str text) {
  fmt_detail::FormatReader r(text);
  r.read(false);
  return r.unknown_trait();
}

Opt<Str> blind_format_hint(Str text) {
  fmt_detail::FormatReader r(text);
  r.read(false);
  return r.blind_hint();
}

Opt<Str> misplaced_argument_note(Str text, View<Placeholder> arguments) {
  fmt_detail::FormatReader r(text);
  r.read(true);
  return r.misplaced_note(arguments);
}

FormatFaults format_faults(Str text, View<Placeholder> arguments) {
  FormatFaults out;
  // Most messages have no hole at all, or no argument to account for.
  if (text.find('{') == npos && text.find('}') == npos) return out;
  fmt_detail::FormatReader r(text);
  r.read(!arguments.empty());
  out.unknown_trait = r.unknown_trait();
  out.hint = r.blind_hint();
  if (!arguments.empty()) out.unused = r.misplaced_note(arguments);
  return out;
}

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
