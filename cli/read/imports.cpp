#include "read/imports.h"

#include <algorithm>
#include <string_view>

namespace quillet::cli {
namespace {

// A use path, as far as the derive's names need it: its first two
// segments, its last, and its length. A fixed size, so that the prefix of
// a deeply nested use tree is copied in constant time.
struct UsePath {
  std::string_view first, second, last;
  std::size_t size = 0;
  void push(std::string_view seg) {
    if (size == 0) first = seg;
    if (size == 1) second = seg;
    last = seg;
    ++size;
  }
};

// One leaf of a use tree: `a::b::c`, `a::b::c as d`, `a::b::*`.
struct UseLeaf {
  UsePath path;           // without a leading `::`
  std::string_view name;  // the local name; empty for a glob or `as _`
  bool glob = false;
};

class UseReader {
 public:
  explicit UseReader(const LexedSource& lx) : lx_(lx), ts_(lx.tokens) {}

  // The leaves of the tree in [begin, end), the `use` keyword excluded.
  // Nested groups go on an explicit stack, with the prefix that leads to
  // them.
  void read(std::uint32_t begin, std::uint32_t end, std::vector<UseLeaf>& out) const {
    struct Frame {
      std::uint32_t begin, end;
      UsePath prefix;
    };
    std::vector<Frame> stack{{begin, end, {}}};
    while (!stack.empty()) {
      Frame f = stack.back();
      stack.pop_back();
      std::uint32_t start = f.begin;
      for (std::uint32_t i = f.begin; i <= f.end; i = i < f.end ? lx_.next_tree(i) : i + 1) {
        if (i < f.end && !ts_[i].is_punct(',')) continue;
        subtree(start, i, f.prefix, out,
                [&](std::uint32_t g, UsePath p) { stack.push_back({g + 1, g + 1 + ts_[g].len, p}); });
        start = i + 1;
      }
    }
  }

 private:
  template <class Push>
  void subtree(std::uint32_t b, std::uint32_t e, UsePath path, std::vector<UseLeaf>& out, Push push) const {
    std::uint32_t i = b;
    while (i < e) {
      const LexToken& t = ts_[i];
      if (ts_[i].is_punct(':')) {
        ++i;
      } else if (lx_.is_ident(i, "as")) {
        std::string_view alias = i + 1 < e ? lx_.token_text(i + 1) : std::string_view{};
        out.push_back({path, alias == "_" ? std::string_view{} : alias});
        return;
      } else if (lx_.is_ident(i, "self") && path.size > 0 && i + 1 == e) {
        // `a::{self}` imports `a` itself.
        out.push_back({path, path.last});
        return;
      } else if (t.is_ident()) {
        path.push(lx_.token_text(i));
        ++i;
      } else if (ts_[i].is_punct('*')) {
        out.push_back({path, {}, true});
        return;
      } else if (t.is_group('{')) {
        push(i, path);
        return;
      } else {
        return;  // `_` and anything unexpected: not an import we follow
      }
    }
    if (path.size == 0) return;
    out.push_back({path, path.last});
  }

  const LexedSource& lx_;
  const std::vector<LexToken>& ts_;
};

bool among(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

DeriveName our_derive(const LexedSource& lx, const std::vector<std::string>& crates) {
  DeriveName d;
  d.crates = crates;
  if (!among(d.crates, "quillet")) d.crates.emplace_back("quillet");
  const auto& ts = lx.tokens;
  auto n = static_cast<std::uint32_t>(ts.size());
  std::vector<UseLeaf> leaves;
  UseReader reader(lx);
  std::vector<std::string_view> macro_use;  // crates of `#[macro_use] extern crate x;`
  for (std::uint32_t i = 0; i < n; ++i) {
    if (ts[i].is_group('[') && ts[i].len == 1 && lx.is_ident(i + 1, "macro_use")) {
      std::uint32_t k = i + 2;
      if (k + 2 < n && lx.is_ident(k, "extern") && lx.is_ident(k + 1, "crate")) macro_use.push_back(lx.token_text(k + 2));
    }
    if (!ts[i].is_ident()) continue;
    if (lx.is_ident(i, "use")) {
      std::uint32_t end = i + 1;
      while (end < n && !ts[end].is_punct(';')) end = lx.next_tree(end);
      reader.read(i + 1, end < n ? end : n, leaves);
    } else if (lx.is_ident(i, "extern") && i + 5 < n && lx.is_ident(i + 1, "crate") && among(d.crates, lx.token_text(i + 2)) &&
               lx.is_ident(i + 3, "as")) {
      d.crates.emplace_back(lx.token_text(i + 4));
    }
  }
  // Crate aliases first, so that `use q::Display` counts after `use quillet as q`.
  for (const UseLeaf& u : leaves) {
    if (u.path.size == 1 && !u.name.empty() && among(d.crates, u.path.first)) d.crates.emplace_back(u.name);
  }
  bool imported_elsewhere = false;
  bool mentions_ours = false;
  // Another crate's macros, brought in whole, may hold a `Display` derive.
  bool others_in_bulk = false;
  for (std::string_view c : macro_use) {
    bool ours = among(d.crates, c);
    mentions_ours = mentions_ours || ours;
    others_in_bulk = others_in_bulk || !ours;
  }
  for (const UseLeaf& u : leaves) {
    if (u.path.size == 0) continue;
    bool ours = among(d.crates, u.path.first);
    std::string_view root = u.path.first;
    bool trait_only = root == "std" || root == "core" || root == "alloc";
    bool local = root == "crate" || root == "self" || root == "super";
    mentions_ours = mentions_ours || ours;
    if (u.glob && !ours && !trait_only && !local) others_in_bulk = true;
    if (ours && u.glob && u.path.size == 1) {
      d.aliases.emplace_back("Display");
    } else if (ours && u.path.size == 2 && u.path.second == "Display" && !u.name.empty()) {
      d.aliases.emplace_back(u.name);
    } else if (u.name == "Display") {
      imported_elsewhere = imported_elsewhere || !(trait_only || local);
    }
  }
  d.bare = !imported_elsewhere && (mentions_ours || !others_in_bulk);
  return d;
}

}  // namespace quillet::cli
