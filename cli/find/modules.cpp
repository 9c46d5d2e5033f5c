/*
 * Walks one file's lexed tokens at module level, without parsing Rust in full. The tokens lie in
 * one flat array where a group's `len` counts the tokens inside it, so next_tree steps over a
 * function body without entering it. module_refs and module_scopes keep their own work stacks
 * instead of recursing, so deep nesting does not use up the call stack. module_refs drops what cfg
 * leaves out, while module_scopes evaluates no cfg. module_of_item descends through the body
 * ranges module_scopes recorded, so it needs the scopes of the same file. The names in a scope are
 * views of the lexed text, which must outlive them.
 */
#include "find/modules.h"

#include <algorithm>
#include <optional>

#include "read/configure.h"

namespace quillet::cli {
namespace {

// Means "no index" wherever a std::uint32_t may lack one: a failed cfg, no visibility token seen,
// or the file's top as the enclosing module.
constexpr std::uint32_t none = 0xFFFF'FFFFu;

// `path = "…"` among an item's configured attributes.
std::optional<std::string> path_attr(const LexedSource& lx, const std::vector<Attr>& attrs) {
  const std::vector<LexToken>& ts = lx.tokens;
  for (const Attr& a : attrs) {
    std::uint32_t b = a.content.begin.index;
    if (a.content.end.index - b == 3 && lx.is_ident(b, "path") && ts[b].form == LexForm::plain && ts[b + 1].is_punct('=') &&
        ts[b + 2].is_literal()) {
      // The first `path = literal` decides; later ones are not looked at.
      return attr_string_value(lx.token_text(b + 2));
    }
  }
  return std::nullopt;
}

// The form test keeps a raw identifier such as `r#mod` from being taken for the keyword.
bool keyword(const LexedSource& lx, std::uint32_t i, std::string_view word) {
  return lx.tokens[i].form == LexForm::plain && lx.is_ident(i, word);
}

// The module's inner attributes from `i`: where its items start, or none
// when a `#![cfg(…)]` among them fails.
std::uint32_t skip_inner_attrs(const LexedSource& lx, std::uint32_t i, std::uint32_t end, const CfgSet* cfg) {
  const std::vector<LexToken>& ts = lx.tokens;
  while (i + 2 < end && ts[i].is_punct('#') && ts[i + 1].is_punct('!') && ts[i + 2].is_group('[')) {
    // A null `cfg`, as module_scopes passes, means that the attributes are stepped over and no
    // condition is evaluated.
    if (cfg && inner_cfg_fails(lx, i, end, *cfg)) return none;
    i = lx.next_tree(i + 2);
  }
  return i;
}

}  // namespace

std::vector<ModuleRef> module_refs(const LexedSource& lx, const CfgSet& cfg) {
  const std::vector<LexToken>& ts = lx.tokens;
  // The inline modules met, each linked to the one around it: copies of
  // the whole chain for every module would cost the square of the depth.
  struct Inline {
    InlineStep step;
    std::string name;
    // An index in `inlines`, always lower than the module's own since the outer one is pushed
    // first; so the climb in `place` ends at none.
    std::uint32_t outer;
  };
  std::vector<Inline> inlines;
  struct Frame {
    std::uint32_t begin, end;
    std::uint32_t inline_index;  // none at the file's top
  };
  // Climbs from the innermost module outwards, then reverses. For `mod a { mod b { mod c; } }` it
  // collects b, a and leaves a, b on the reference to c.
  auto place = [&](ModuleRef& r, std::uint32_t at) {
    for (; at != none; at = inlines[at].outer) {
      r.inline_dirs.push_back(inlines[at].step);
      r.module_path.push_back(inlines[at].name);
    }
    std::reverse(r.inline_dirs.begin(), r.inline_dirs.end());
    std::reverse(r.module_path.begin(), r.module_path.end());
  };
  std::vector<ModuleRef> refs;
  std::vector<Frame> stack{{0, static_cast<std::uint32_t>(ts.size()), none}};
  while (!stack.empty()) {
    Frame f = stack.back();
    stack.pop_back();
    // A failed `#![cfg(…)]` drops only this frame's items: the whole file for the first frame, one
    // inline module's body for the others.
    std::uint32_t i = skip_inner_attrs(lx, f.begin, f.end, &cfg);
    if (i == none) continue;
    std::vector<std::uint32_t> attrs;
    std::uint32_t vis = none;
    while (i < f.end) {
      if (lx.is_outer_attr(i, f.end)) {
        attrs.push_back(i);
        i = lx.next_tree(i + 1);
        continue;
      }
      if (keyword(lx, i, "pub")) {
        if (vis == none) vis = i;
        // Steps over the restriction of `pub(crate)` too, so that the item's keyword comes next.
        i = i + 1 < f.end && ts[i + 1].is_group('(') ? lx.next_tree(i + 1) : i + 1;
        continue;
      }
      // Taken as a modifier only right before `mod`, so that the item's `lo` starts at `unsafe`
      // when no `pub` precedes it.
      if (keyword(lx, i, "unsafe") && i + 1 < f.end && keyword(lx, i + 1, "mod")) {
        if (vis == none) vis = i;
        ++i;
        continue;
      }
      std::uint32_t next = lx.next_tree(i);
      if (keyword(lx, i, "mod") && i + 2 < f.end && ts[i + 1].is_ident() &&
          (ts[i + 2].is_punct(';') || ts[i + 2].is_group('{'))) {
        std::uint32_t after = i + 2;
        next = lx.next_tree(after);
        // No value means that cfg leaves the module out; an inline one then gets no frame, so
        // nothing in its body is listed either.
        if (std::optional<std::vector<Attr>> configured = configure_attrs(lx, attrs, cfg)) {
          std::optional<std::string> path = path_attr(lx, *configured);
          std::string name(lx.token_text(i + 1));
          if (ts[after].is_punct(';')) {
            bool uncertain = false;
            // Each entry of `attrs` is the index of a `#`, so a + 2 is the first token inside the
            // brackets. Once a path is found under this cfg, the flag stays false.
            for (std::uint32_t a : attrs) uncertain = uncertain || (!path && lx.is_ident(a + 2, "cfg_attr"));
            refs.push_back({false, name, path.value_or(std::string()), path.has_value(), uncertain, {}, {},
                            vis == none ? i : vis, after});
            place(refs.back(), f.inline_index);
          } else {
            inlines.push_back({{path ? *path : name, path.has_value()}, name, f.inline_index});
            // The body is the `len` tokens after the brace: with `{` at token 10 and a `len` of 4,
            // the frame is 11 up to but not including 15.
            stack.push_back({after + 1, after + 1 + ts[after].len, static_cast<std::uint32_t>(inlines.size() - 1)});
          }
        }
      } else if (keyword(lx, i, "include") && i + 2 < f.end && ts[i + 1].is_punct('!') && ts[i + 2].is_group('(')) {
        std::uint32_t g = i + 2, len = ts[g].len;
        next = lx.next_tree(g);
        bool one = len == 1 || (len == 2 && ts[g + 2].is_punct(','));
        // `one` is tested first because an empty `include!()` has no token of its own at g + 1.
        std::optional<std::string> value = one && ts[g + 1].is_literal() ? attr_string_value(lx.token_text(g + 1)) : std::nullopt;
        if (value && configure_attrs(lx, attrs, cfg)) {
          // To the closing parenthesis, as rustc shows the call.
          refs.push_back({true, {}, *value, true, false, {}, {}, i, g});
          place(refs.back(), f.inline_index);
        }
      }
      // Attributes and visibility hold for a single item, so whatever is not a modifier ends them.
      attrs.clear();
      vis = none;
      i = next;
    }
  }
  // Inline bodies wait on the stack until the level around them is done, so `mod a { mod b; } mod
  // c;` finds c before b. Sorting by `lo` restores source order.
  std::sort(refs.begin(), refs.end(), [](const ModuleRef& a, const ModuleRef& b) { return a.lo < b.lo; });
  return refs;
}

std::uint32_t recursion_limit(const LexedSource& lx) {
  const std::vector<LexToken>& ts = lx.tokens;
  auto n = static_cast<std::uint32_t>(ts.size());
  // Stays when no attribute gives a usable number; among several usable ones the last wins.
  std::uint32_t limit = 128;
  for (std::uint32_t i = 0; i + 2 < n && ts[i].is_punct('#') && ts[i + 1].is_punct('!') && ts[i + 2].is_group('[');
       i = lx.next_tree(i + 2)) {
    std::uint32_t b = i + 3;
    if (ts[i + 2].len != 3 || !keyword(lx, b, "recursion_limit") || !ts[b + 1].is_punct('=') || !ts[b + 2].is_literal())
      continue;
    std::optional<std::string> value = attr_string_value(lx.token_text(b + 2));
    // At most nine digits, so the largest value, 999999999, fits both std::stoul and
    // std::uint32_t. An empty or non-digit value is passed over.
    if (!value || value->empty() || value->size() > 9 ||
        !std::all_of(value->begin(), value->end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    limit = static_cast<std::uint32_t>(std::stoul(*value));
  }
  return limit;
}

namespace {

// The names and glob imports of the use tree in [i, end).
void read_use_tree(const LexedSource& lx, std::uint32_t i, std::uint32_t end, ModuleScope& scope) {
  const std::vector<LexToken>& ts = lx.tokens;
  std::vector<std::string> segs;
  // Each open `{…}`: where it ends, and the length of the path before it.
  std::vector<std::pair<std::uint32_t, std::size_t>> groups;
  std::size_t base = 0;
  for (; i < end; ++i) {
    // Groups are closed by index. This must come before the `,` case, so that in `a::{b::{c}, d}`
    // the comma after the inner group cuts the path back to `a` and not to `a::b`.
    while (!groups.empty() && i >= groups.back().first) {
      groups.pop_back();
      base = groups.empty() ? 0 : groups.back().second;
    }
    const LexToken& t = ts[i];
    if (t.is_group('{')) {
      groups.emplace_back(i + 1 + t.len, segs.size());
      base = segs.size();
    } else if (t.is_punct(',')) {
      segs.resize(base);
    } else if (t.is_punct('*')) {
      scope.globs.push_back(segs);
    } else if (t.is_ident()) {
      std::string_view s = lx.token_text(i);
      if (s == "as") {
        // The alias is a name but no path segment; `++i` keeps the next round from adding it to
        // `segs`.
        if (i + 1 < end && ts[i + 1].is_ident()) scope.names.push_back(lx.token_text(++i));
      } else {
        scope.names.push_back(s);
        segs.emplace_back(s);
      }
    }
  }
}

}  // namespace

// Past this depth inline modules are not told apart (each scope holds its
// whole path): their items count as in a block, so that the file's names
// are taken instead.
constexpr std::size_t max_depth = 256;

std::vector<ModuleScope> module_scopes(const LexedSource& lx) {
  const std::vector<LexToken>& ts = lx.tokens;
  auto n = static_cast<std::uint32_t>(ts.size());
  std::vector<ModuleScope> scopes(1);
  scopes[0].body_end = n;
  // Ranges of items still to read, and the scope each belongs to; an
  // `extern { … }` block's items are its module's.
  std::vector<std::pair<TokRange, std::size_t>> work{{lexed_range(0, n), 0}};
  while (!work.empty()) {
    auto [range, s] = work.back();
    work.pop_back();
    std::uint32_t i = skip_inner_attrs(lx, range.begin.index, range.end.index, nullptr);
    while (i < range.end.index) {
      std::uint32_t next = lx.next_tree(i);
      if (!ts[i].is_ident() || ts[i].form != LexForm::plain) {
        i = next;
        continue;
      }
      std::string_view word = lx.token_text(i);
      bool named = i + 1 < range.end.index && ts[i + 1].is_ident();
      if (word == "use") {
        std::uint32_t j = i + 1;
        while (j < range.end.index && !ts[j].is_punct(';')) j = lx.next_tree(j);
        read_use_tree(lx, i + 1, j, scopes[s]);
        next = j;
      } else if ((word == "const" || word == "static" || word == "fn" || word == "struct") && named) {
        std::uint32_t k = i + 1;
        // In `static mut X` the name is the token after `mut`.
        if (keyword(lx, k, "mut") && k + 1 < range.end.index && ts[k + 1].is_ident()) ++k;
        scopes[s].names.push_back(lx.token_text(k));
      } else if (word == "mod" && named && i + 2 < range.end.index && ts[i + 2].is_group('{') &&
                 scopes[s].path.size() < max_depth) {
        ModuleScope inner;
        inner.path = scopes[s].path;
        inner.path.emplace_back(lx.token_text(i + 1));
        inner.body_begin = i + 3;
        inner.body_end = i + 3 + ts[i + 2].len;
        // scopes.size() is the index the new scope gets from the push_back below, so the two lines
        // must keep this order.
        work.push_back({lexed_range(inner.body_begin, inner.body_end), scopes.size()});
        scopes.push_back(std::move(inner));
        next = lx.next_tree(i + 2);
      } else if (i + 2 < range.end.index && ts[i + 1].is_punct('!') && (ts[i + 2].is_group() || ts[i + 2].is_ident())) {
        // A macro call may declare values (`thread_local!`, `lazy_static!`):
        // what reads as a declaration inside it counts, as it did when
        // the whole file was one scope.
        std::uint32_t g = ts[i + 2].is_group() ? i + 2 : i + 3;
        // `macro_rules! m { … }` has a name between the `!` and its group, hence the two places
        // where `g` may point.
        if (g < range.end.index && ts[g].is_group()) {
          std::uint32_t end = g + 1 + ts[g].len;
          // Goes token by token and not tree by tree, so declarations in nested groups are found
          // as well.
          for (std::uint32_t k = g + 1; k + 1 < end; ++k) {
            std::string_view w = ts[k].is_ident() ? lx.token_text(k) : std::string_view{};
            if (w != "const" && w != "static" && w != "fn" && w != "struct") continue;
            std::uint32_t at = k + 1;
            while (at + 1 < end && (keyword(lx, at, "mut") || keyword(lx, at, "ref"))) ++at;
            if (ts[at].is_ident()) scopes[s].names.push_back(lx.token_text(at));
          }
          next = lx.next_tree(g);
        }
      } else if (word == "extern") {
        std::uint32_t k = i + 1;
        // The ABI string of `extern "C"` is optional. Without a block, as in `extern "C" fn f`,
        // nothing is queued and the loop meets `fn` on its own.
        if (k < range.end.index && ts[k].is_literal()) ++k;
        if (k < range.end.index && ts[k].is_group('{')) {
          work.push_back({lexed_range(k + 1, k + 1 + ts[k].len), s});
          next = lx.next_tree(k);
        }
      }
      i = next;
    }
  }
  return scopes;
}

int module_of_item(const LexedSource& lx, const std::vector<ModuleScope>& scopes, std::uint32_t item) {
  const std::vector<LexToken>& ts = lx.tokens;
  if (scopes.empty()) return -1;
  int s = 0;
  std::uint32_t i = scopes[0].body_begin, end = scopes[0].body_end;
  while (i < end && i <= item) {
    if (i == item) return s;
    std::uint32_t next = lx.next_tree(i);
    // The item lies inside this group, so the search goes on in the scope whose body starts right
    // after the opening token. A group that opens no scope, such as a function body, gives -1.
    if (ts[i].is_group() && item < next) {
      auto inner = std::find_if(scopes.begin(), scopes.end(), [&](const ModuleScope& m) { return m.body_begin == i + 1; });
      if (inner == scopes.end()) return -1;
      s = static_cast<int>(inner - scopes.begin());
      i = inner->body_begin;
      end = inner->body_end;
      continue;
    }
    i = next;
  }
  return -1;
}

}  // namespace quillet::cli
