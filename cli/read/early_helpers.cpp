/*
 * Walks the attributes of a derive's input item and builds a diagnostic for each helper attribute
 * that starts before the attribute holding the derive. The helpers work on the flat token list,
 * where a group token is followed directly by its contents and its `len` says how many tokens
 * those take. The inner attributes at the top of the file are read last, and one that sets the
 * lint's level discards everything found.
 */
#include "read/early_helpers.h"

#include <string_view>

#include "attr.h"

namespace quillet::cli {
namespace {

bool helper_is_ours(std::string_view name) {
  for (Str h : helper_attributes) {
    if (name == std::string_view(h.data(), h.size())) return true;
  }
  return false;
}

bool helper_punct(const LexedSource& lx, std::uint32_t i, char c) {
  return lx.tokens[i].kind == Kind::punct && lx.tokens[i].ch == c;
}

// Whether the trees [begin, end) name the lint or its group, at any depth.
bool helper_names_lint(const LexedSource& lx, std::uint32_t begin, std::uint32_t end) {
  for (std::uint32_t i = begin; i < end; ++i) {
    if (lx.tokens[i].kind == Kind::ident &&
        (lx.is_ident(i, "legacy_derive_helpers") || lx.is_ident(i, "future_incompatible")))
      return true;
  }
  return false;
}

// `allow(…)`, `warn(…)`, `expect(…)` or `forbid(…)` naming the lint at
// `content` (an attribute's tokens); `deny` keeps the default.
bool helper_sets_level(const LexedSource& lx, TokRange content) {
  std::uint32_t i = content.begin.index;
  // The bounds test comes first, so empty or one-token content returns before a token past its end
  // is read.
  if (i + 1 >= content.end.index || lx.tokens[i].kind != Kind::ident || lx.tokens[i + 1].kind != Kind::group) return false;
  if (!lx.is_ident(i, "allow") && !lx.is_ident(i, "warn") && !lx.is_ident(i, "expect") && !lx.is_ident(i, "forbid"))
    return false;
  // In `allow(legacy_derive_helpers)` with `allow` at 3, the group is at 4 with `len` 1, so the
  // range is [5, 6).
  return helper_names_lint(lx, i + 2, i + 2 + lx.tokens[i + 1].len);
}

// The file's inner attributes: `#![…]` before its first item.
bool helper_file_sets_level(const LexedSource& lx) {
  auto n = static_cast<std::uint32_t>(lx.tokens.size());
  std::uint32_t i = 0;
  // An outer `#[…]` lacks the `!` and ends the scan.
  while (i + 2 < n && helper_punct(lx, i, '#') && helper_punct(lx, i + 1, '!') && lx.tokens[i + 2].kind == Kind::group) {
    std::uint32_t group = i + 2;
    if (helper_sets_level(lx, lexed_range(group + 1, group + 1 + lx.tokens[group].len))) return true;
    i = lx.next_tree(group);
  }
  return false;
}

}  // namespace

std::vector<Diagnostic> early_helpers(const LexedSource& lx, const LineIndex& lines, const DeriveSite& site) {
  std::vector<Diagnostic> found;
  for (const Attr& a : site.input_attrs) {
    std::uint32_t i = a.content.begin.index;
    // The empty-content test must precede the read of `tokens[i]` below.
    if (lx.tokens[a.hash].lo >= site.attr_span.lo || i >= a.content.end.index) continue;
    // A path of one segment: `quillet::x` names something else.
    bool path = i + 1 < a.content.end.index && helper_punct(lx, i + 1, ':');
    if (lx.tokens[i].kind != Kind::ident || path || !helper_is_ours(lx.token_text(i))) continue;
    Diagnostic d;
    d.message = "derive helper attribute is used before it is introduced";
    d.code = "legacy_derive_helpers";
    // Makes `render` and `render_short` leave the code out of the brackets after the level.
    d.lint = true;
    d.span = lines.span_of(lx, quillet::Span(i));
    d.secondary.push_back({site.path_span, "the attribute is introduced here"});
    d.notes.push_back(
        "warning: this was previously accepted by the compiler but is being phased out; it will become a hard error "
        "in a future release!");
    d.notes.push_back("note: for more information, see issue #79202 <https://github.com/rust-lang/rust/issues/79202>");
    found.push_back(std::move(d));
  }
  // The file is scanned only when there is something to drop.
  if (!found.empty() && helper_file_sets_level(lx)) return {};
  return found;
}

}  // namespace quillet::cli
