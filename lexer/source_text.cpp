#include "lexer/source_text.h"

#include <vector>

#include "syntax/literal.h"

namespace quillet {

namespace {

bool keyword_before_path(std::string_view s) {
  for (std::string_view k : {"mut", "impl", "for", "dyn", "where", "as", "in", "const", "return", "let"})
    if (s == k) return true;
  return false;
}

// What the printer remembers of the tokens before the next one.
struct Before {
  const Token* prev = nullptr;
  bool path_sep = false;    // `prev` ends a `::`
  bool comparison = false;  // `prev` is a `<` spaced as an operator (`1 < 2`), not a generic list
};

// Whether the printed text of `b.prev` and `next` needs a space between them.
// Only readability depends on it: the compiler never sees this text.
bool spaced(const Before& b, const Token& next) {
  const Token* prev = b.prev;
  if (prev == nullptr) return false;
  if (prev->kind == Kind::punct) {
    if (prev->spacing == Spacing::joint || b.path_sep) return false;
    if (prev->ch == '<') return b.comparison;
    if (prev->ch == '#' || prev->ch == '&' || prev->ch == '\'' || prev->ch == '~') return false;
    // `?Sized`, but `x? y` has no place in Rust.
    if (prev->ch == '?' && next.kind == Kind::ident) return false;
  }
  if (next.kind == Kind::punct) {
    switch (next.ch) {
      case ',': case ';': case '.': case '>': return false;
      case '?': return !(prev->kind == Kind::ident || prev->kind == Kind::group || prev->kind == Kind::literal);
      case ':':  // `T: ::core` and `mut ::core`, but `core::fmt` and `T: X`
        return next.spacing == Spacing::joint && (prev->kind != Kind::ident || keyword_before_path(prev->text));
      case '!': return prev->kind != Kind::ident;
      case '<': return prev->kind != Kind::ident || prev->text == "where" || prev->text == "as";
      default: return true;
    }
  }
  if (next.kind == Kind::group && (next.delim == Delim::paren || next.delim == Delim::bracket))
    return !(prev->kind == Kind::ident || prev->is_punct('!') || prev->is_punct('#'));
  return true;
}

void print_leaf(const Token& t, std::string& out) {
  switch (t.kind) {
    case Kind::ident:
      if (t.raw) out += "r#";
      out += t.text;
      break;
    case Kind::punct: out += t.ch; break;
    case Kind::literal: out += t.lit == LitForm::value ? quote_string(t.text) : t.text; break;
    case Kind::group: break;
  }
}

char closer(Delim d) { return d == Delim::paren ? ')' : d == Delim::bracket ? ']' : d == Delim::brace ? '}' : 0; }
char opener(Delim d) { return d == Delim::paren ? '(' : d == Delim::bracket ? '[' : d == Delim::brace ? '{' : 0; }

}  // namespace

std::string to_source(const TokenStream& ts, TokRange r) {
  std::string out;
  std::vector<TokenIndex> open;  // index of each open group
  Before b;
  for (TokenIndex i = r.begin; i < r.end && i < end_of(ts); i = i.next()) {
    while (!open.empty() && next_tree(ts, open.back()) == i) {
      if (char c = closer(ts[open.back()].delim)) out += c;
      b = {&ts[open.back()]};
      open.pop_back();
    }
    const Token& t = ts[i];
    bool space = spaced(b, t);
    if (space) out += ' ';
    if (t.kind == Kind::group) {
      if (char c = opener(t.delim)) out += c;
      open.push_back(i);
      b = {};  // nothing is spaced right after an opening delimiter
      continue;
    }
    print_leaf(t, out);
    bool after_value = b.prev != nullptr && (b.prev->kind == Kind::literal || b.prev->kind == Kind::group);
    b = {&t, b.prev != nullptr && b.prev->is_joint(':') && t.is_punct(':'), t.is_punct('<') && space && after_value};
  }
  while (!open.empty()) {
    if (char c = closer(ts[open.back()].delim)) out += c;
    open.pop_back();
  }
  return out;
}

std::string to_source(const TokenStream& ts) { return to_source(ts, whole_stream(ts)); }

}  // namespace quillet
