/*
 * Finds the derive's definition by reading and lexing `src/lib.rs` of the path dependency, then
 * walking its top-level trees. The first attribute that passes the two token helpers leads to a
 * function signature, whose text and span fill the `DefSite`. Each failure on the way gives
 * nullopt, so a caller gets a complete site or none.
 */
#include "def_site.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lexer/lex.h"

namespace quillet::cli {
namespace {

bool def_punct(const LexedSource& lx, std::uint32_t i, char c) {
  return lx.tokens[i].kind == Kind::punct && lx.tokens[i].ch == c;
}

// The attribute group at `bracket` says `proc_macro_derive(Display …)`.
bool def_derives_display(const LexedSource& lx, std::uint32_t bracket) {
  std::uint32_t i = bracket + 1;
  std::uint32_t end = bracket + 1 + lx.tokens[bracket].len;
  if (i + 2 >= end || !lx.is_ident(i, "proc_macro_derive") || lx.tokens[i + 1].kind != Kind::group) return false;
  // In `proc_macro_derive() Display` the entry at `i + 2` lies outside the empty group, hence the
  // length test first.
  return lx.tokens[i + 1].len > 0 && lx.is_ident(i + 2, "Display");
}

}  // namespace

std::optional<DefSite> derive_def_site(const Manifest& m) {
  if (m.quillet_path.empty()) return std::nullopt;
  std::filesystem::path dir = m.quillet_path;
  if (dir.is_relative()) dir = m.path.parent_path() / dir;
  std::error_code ec;
  // `..` is folded by text alone, without following symlinks: `/w/app/../quillet` becomes
  // `/w/quillet`.
  dir = std::filesystem::absolute(dir, ec).lexically_normal();
  if (ec) return std::nullopt;
  std::filesystem::path file = dir / "src" / "lib.rs";
  std::ifstream f(file, std::ios::binary);
  if (!f) return std::nullopt;
  std::stringstream buf;
  buf << f.rdbuf();
  DefSite site;
  site.file = file.string();
  site.original = buf.str();
  LexedSource lx = lex(site.original, {2021});
  if (!lx.errors.empty()) return std::nullopt;
  auto n = static_cast<std::uint32_t>(lx.tokens.size());
  // Stepping by whole trees keeps attributes inside a module or function body from matching.
  for (std::uint32_t i = 0; i + 1 < n; i = lx.next_tree(i)) {
    if (!def_punct(lx, i, '#') || lx.tokens[i + 1].kind != Kind::group || !def_derives_display(lx, i + 1)) continue;
    // Past further attributes, to `pub fn name(…) -> Type` and its body:
    // rustc's definition span ends with the signature.
    std::uint32_t j = lx.next_tree(i + 1);
    while (j + 1 < n && def_punct(lx, j, '#') && lx.tokens[j + 1].kind == Kind::group) j = lx.next_tree(j + 1);
    std::uint32_t first = j;
    std::uint32_t last = j;
    for (; j < n; j = lx.next_tree(j)) {
      if (lx.tokens[j].kind == Kind::group && lx.tokens[j].ch == '{') break;
      if (def_punct(lx, j, ';')) return std::nullopt;
      // The break at `{` comes before this, so `last` stays on the signature's final tree.
      last = j;
    }
    if (j >= n || last == first) return std::nullopt;
    site.text = lx.text;
    site.span = LineIndex(lx.text).locate(lx.tokens[first].lo, lx.tokens[last].hi);
    return site;
  }
  return std::nullopt;
}

}  // namespace quillet::cli
