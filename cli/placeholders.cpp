#include "placeholders.h"

namespace quillet::cli {
namespace {

// The names a binding pattern group (`{ a, b }` or `(_0, _1)`) introduces.
void add_bindings(const TokenStream& ts, std::uint32_t g, std::vector<std::string_view>& bound) {
  TokRange r = group_inner(ts, g);
  for (std::uint32_t i = r.begin; i < r.end; i = next_tree(ts, i)) {
    if (ts[i].is_ident() && !ts[i].is_ident("ref") && !ts[i].is_ident("mut")) bound.push_back(ts[i].text);
  }
}

bool contains(const std::vector<std::string_view>& v, std::string_view s) {
  for (std::string_view x : v) {
    if (x == s) return true;
  }
  return false;
}

// `write ! ( formatter , "…" , a , b )` at `i`: reports its arguments.
void check_write(const TokenStream& ts, std::uint32_t i, const std::vector<std::string_view>& bound,
                 std::vector<UnboundArgument>& out) {
  TokRange r = group_inner(ts, i + 2);
  std::uint32_t k = r.begin;
  int commas = 0;
  for (; k < r.end; k = next_tree(ts, k)) {
    if (ts[k].is_punct(',') && ++commas == 2) break;
  }
  for (k = k < r.end ? k + 1 : r.end; k < r.end; k = next_tree(ts, k)) {
    const Token& t = ts[k];
    if (!t.is_ident() || t.raw) continue;
    // `formatter` is the generated parameter, which hygiene hides from the
    // message's names; `self` is left to the compiler's own error.
    if (t.text == "self" || contains(bound, t.text)) continue;
    out.push_back({t.text, t.span});
  }
}

}  // namespace

std::vector<UnboundArgument> unbound_arguments(const TokenStream& ts) {
  std::vector<UnboundArgument> out;
  std::vector<std::string_view> bound;
  auto n = static_cast<std::uint32_t>(ts.size());
  for (std::uint32_t i = 0; i < n; ++i) {
    const Token& t = ts[i];
    // `let Self {…} = self;` binds a struct's fields; `Self :: V {…} =>`
    // (or `(…)`, or nothing) starts a match arm with its own bindings.
    if (t.is_ident("let") && i + 2 < n && ts[i + 1].is_ident("Self") && ts[i + 2].is_group()) {
      bound.clear();
      add_bindings(ts, i + 2, bound);
    } else if (t.is_ident("Self") && i + 3 < n && ts[i + 1].is_punct(':') && ts[i + 2].is_punct(':') &&
               ts[i + 3].is_ident()) {
      bound.clear();
      if (i + 4 < n && ts[i + 4].is_group()) add_bindings(ts, i + 4, bound);
    } else if (t.is_ident("write") && i + 2 < n && ts[i + 1].is_punct('!') && ts[i + 2].is_group()) {
      check_write(ts, i, bound, out);
    }
  }
  return out;
}

ValueNames::ValueNames(const LexedSource& lx) {
  const auto& ts = lx.tokens;
  auto n = static_cast<std::uint32_t>(ts.size());
  auto ident = [&](std::uint32_t i) { return i < n && ts[i].kind == Kind::ident; };
  bool in_use = false;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (ts[i].kind != Kind::ident) {
      if (in_use && ts[i].kind == Kind::punct && ts[i].ch == ';') in_use = false;
      if (in_use && ts[i].kind == Kind::punct && ts[i].ch == '*') glob_ = true;
      continue;
    }
    std::string_view s = lx.token_text(i);
    if (s == "use") {
      in_use = true;
    } else if (in_use) {
      // Every name of a use tree may be a value; over-counting only makes
      // the tool quieter.
      names_.emplace(s);
    } else if ((s == "const" || s == "static" || s == "fn" || s == "struct") && ident(i + 1)) {
      std::uint32_t k = i + 1;
      if (lx.is_ident(k, "mut") && ident(k + 1)) ++k;
      names_.emplace(lx.token_text(k));
    }
  }
}

bool ValueNames::surely_unknown(std::string_view name) const {
  if (names_.count(std::string(name))) return false;
  // A glob import may bring a constant, a static or a variant; a lowercase
  // name from it would be a function, which the compiler refuses otherwise.
  bool upper = !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
  if (upper && glob_) return false;
  static const char* const prelude[] = {"None", "Some", "Ok", "Err"};
  for (const char* p : prelude) {
    if (name == p) return false;
  }
  return true;
}

}  // namespace quillet::cli
