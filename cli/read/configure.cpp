#include "read/configure.h"

#include <algorithm>

namespace quillet::cli {
namespace {

// `name(…)` filling `content`: the range inside the parentheses.
std::optional<TokRange> call(const LexedSource& lx, TokRange content, std::string_view name) {
  std::uint32_t b = content.begin.index;
  if (b + 1 >= content.end.index || !lx.is_ident(b, name) || !lx.tokens[b + 1].is_group('(')) return std::nullopt;
  if (lx.next_tree(b + 1) != content.end.index) return std::nullopt;
  return lexed_range(b + 2, b + 2 + lx.tokens[b + 1].len);
}

// The `,`-separated pieces of `r`, empty ones left out.
std::vector<TokRange> split_commas(const LexedSource& lx, TokRange r) {
  std::vector<TokRange> parts;
  std::uint32_t start = r.begin.index;
  for (std::uint32_t i = r.begin.index; i <= r.end.index; i = i < r.end.index ? lx.next_tree(i) : i + 1) {
    if (i < r.end.index && !lx.tokens[i].is_punct(',')) continue;
    if (i > start) parts.push_back(lexed_range(start, i));
    start = i + 1;
  }
  return parts;
}

// ---- where an item can carry cfg ---------------------------------------
//
// rustc configures the item's generic parameters, where predicates, fields
// and variants before the derive sees them; a comma inside `<…>` of a type
// or a turbofish never ends one. The runs follow the core parser's rules:
// in a type every `<` opens; in an expression (a discriminant) only `::<` or
// a leading `<` does, so `1 < 2` stays a comparison; `->` and `=>` never
// close. What stands inside a group (an array length, a closure) is a tree
// of its own and never ends a run.

// One element of a list: its trees up to the `,` that ends it, and what
// goes when a cfg fails on it.
struct Element {
  std::uint32_t begin = 0;
  std::uint32_t end = 0;       // the `,` or the end of the list
  std::uint32_t drop_end = 0;  // `end`, or past the `,`: a parameter, field or variant goes with it
};

class Runs {
 public:
  explicit Runs(const LexedSource& lx) : lx_(lx), ts_(lx.tokens) {}

  // Where the run at `i` ends: the first of `stop` at angle depth 0, or
  // `end`. A discriminant (`variant`) is read as a type up to its `=`, then
  // as an expression.
  [[nodiscard]] std::uint32_t run_end(std::uint32_t i, std::uint32_t end, bool (*stop)(const LexToken&),
                                      bool variant = false) const {
    std::uint32_t depth = 0;
    bool expression = false, after_path_sep = false;
    std::uint32_t begin = i;
    const LexToken* prev = nullptr;
    for (; i < end; i = lx_.next_tree(i)) {
      const LexToken& t = ts_[i];
      bool arrow = t.is_punct('>') && prev != nullptr && (prev->is_joint('-') || prev->is_joint('='));
      if (depth == 0 && !arrow && stop(t)) return i;
      if (t.is_joint(':') && i + 1 < end && ts_[i + 1].is_punct(':')) {
        prev = &ts_[++i];
        after_path_sep = true;
        continue;
      }
      if (t.is_punct('<') && (!expression || depth > 0 || after_path_sep || i == begin)) {
        ++depth;
      } else if (t.is_punct('>') && !arrow && depth > 0) {
        --depth;
      } else if (variant && !expression && depth == 0 && t.is_punct('=')) {
        expression = true;
        begin = i + 1;
      }
      after_path_sep = false;
      prev = &t;
    }
    return end;
  }

  // The `,`-separated elements of the list `[begin, end)`.
  void list(std::uint32_t begin, std::uint32_t end, bool comma_goes, bool variant, std::vector<Element>& out) const {
    for (std::uint32_t i = begin; i < end;) {
      std::uint32_t stop = run_end(i, end, comma, variant);
      std::uint32_t after = stop < end ? stop + 1 : end;
      out.push_back({i, stop, comma_goes ? after : stop});
      i = after;
    }
  }

  // Fields in a `(…)` or `{…}` group at `g`.
  void fields(std::uint32_t g, std::vector<Element>& out) const { list(g + 1, g + 1 + ts_[g].len, true, false, out); }

  [[nodiscard]] static bool comma(const LexToken& t) { return t.is_punct(','); }
  [[nodiscard]] static bool body(const LexToken& t) { return t.is_group('{') || t.is_punct(';'); }
  [[nodiscard]] static bool fields_or_discriminant(const LexToken& t) {
    return t.is_group() || t.is_punct(';') || t.is_punct('=');
  }

 private:
  const LexedSource& lx_;
  const std::vector<LexToken>& ts_;
};

// Every element of the item `r` (after its attributes) that rustc
// configures, a list before the lists nested in its elements.
std::vector<Element> configurable_elements(const LexedSource& lx, TokRange r) {
  const std::vector<LexToken>& ts = lx.tokens;
  Runs runs(lx);
  std::vector<Element> out;
  std::uint32_t i = r.begin.index;
  if (i < r.end.index && lx.is_ident(i, "pub")) {
    i = lx.next_tree(i);
    if (i < r.end.index && ts[i].is_group('(')) i = lx.next_tree(i);
  }
  bool is_enum = i < r.end.index && lx.is_ident(i, "enum");
  if (!(i < r.end.index && (is_enum || lx.is_ident(i, "struct") || lx.is_ident(i, "union")))) return out;
  i += 2;
  if (i < r.end.index && ts[i].is_punct('<')) {
    // The parameters: a run from just inside the `<` to its `>`.
    std::uint32_t close = runs.run_end(i + 1, r.end.index, [](const LexToken& t) { return t.is_punct('>'); });
    runs.list(i + 1, close, true, false, out);
    i = close < r.end.index ? close + 1 : r.end.index;
  }
  if (!is_enum && i < r.end.index && ts[i].is_group('(')) {
    runs.fields(i, out);
    i = lx.next_tree(i);
  }
  if (i < r.end.index && lx.is_ident(i, "where")) {
    // A predicate that goes leaves its comma behind, as rustc does.
    std::uint32_t end = runs.run_end(i + 1, r.end.index, Runs::body);
    runs.list(i + 1, end, false, false, out);
    i = end;
  }
  if (!(i < r.end.index && ts[i].is_group('{'))) return out;
  if (!is_enum) {
    runs.fields(i, out);
    return out;
  }
  std::vector<Element> variants;
  runs.list(i + 1, i + 1 + ts[i].len, true, true, variants);
  for (const Element& v : variants) {
    out.push_back(v);
    std::uint32_t k = v.begin;
    while (lx.is_outer_attr(k, v.end)) k = lx.next_tree(k + 1);
    if (k < v.end && lx.is_ident(k, "pub")) {  // rustc's error, but the parenthesis is no tuple
      k = lx.next_tree(k);
      if (k < v.end && ts[k].is_group('(')) k = lx.next_tree(k);
    }
    std::uint32_t g = runs.run_end(k, v.end, Runs::fields_or_discriminant);
    if (g < v.end && (ts[g].is_group('(') || ts[g].is_group('{'))) runs.fields(g, out);
  }
  return out;
}

}  // namespace

bool mentions_cfg(const LexedSource& lx, TokRange r) {
  // Most items never say `cfg`: one search of their text, not a look at each
  // token, since nested derives ask this of the same tokens again and again.
  if (r.begin.index >= r.end.index) return false;
  std::uint32_t lo = lx.tokens[r.begin.index].lo;
  std::uint32_t hi = lx.tokens[r.end.index - 1].hi;
  for (std::uint32_t i = r.begin.index; i < r.end.index; i = lx.next_tree(i)) hi = hi > lx.tokens[i].hi ? hi : lx.tokens[i].hi;
  if (std::string_view(lx.text).substr(lo, hi - lo).find("cfg") == std::string_view::npos) return false;
  for (std::uint32_t i = r.begin.index; i < r.end.index; ++i) {
    if (lx.is_ident(i, "cfg") || lx.is_ident(i, "cfg_attr")) return true;
  }
  return false;
}

std::optional<std::vector<Attr>> configure_attrs(const LexedSource& lx, const std::vector<std::uint32_t>& hashes,
                                                 const CfgSet& cfg, bool keep_holding_cfg) {
  // In order, as rustc takes them; an expansion is looked at again, since
  // it may be a `cfg` or a `cfg_attr` itself. `pending` is a stack, the
  // next attribute last.
  std::vector<Attr> pending;
  for (std::size_t k = hashes.size(); k-- > 0;) {
    std::uint32_t h = hashes[k];
    pending.push_back({h, h + 1, lexed_range(h + 2, h + 2 + lx.tokens[h + 1].len)});
  }
  std::vector<Attr> list;
  while (!pending.empty()) {
    Attr a = pending.back();
    pending.pop_back();
    if (std::optional<TokRange> pred = call(lx, a.content, "cfg")) {
      std::optional<bool> holds = eval_cfg(lx, *pred, cfg);
      if (holds && !*holds) return std::nullopt;
      // Malformed is rustc's own error, and we leave it be.
      if (!holds || keep_holding_cfg) list.push_back(a);
      continue;
    }
    std::optional<TokRange> args = call(lx, a.content, "cfg_attr");
    std::vector<TokRange> parts;
    if (args) parts = split_commas(lx, *args);
    std::optional<bool> holds = parts.empty() ? std::nullopt : eval_cfg(lx, parts[0], cfg);
    if (!holds) {
      list.push_back(a);
      continue;
    }
    if (!*holds) continue;
    for (std::size_t p = parts.size(); p-- > 1;) pending.push_back({a.hash, a.bracket, parts[p]});
  }
  return list;
}

bool inner_cfg_fails(const LexedSource& lx, std::uint32_t i, std::uint32_t end, const CfgSet& cfg) {
  const std::vector<LexToken>& ts = lx.tokens;
  if (!(i + 2 < end && ts[i].is_punct('#') && ts[i + 1].is_punct('!') && ts[i + 2].is_group('['))) return false;
  TokRange content = lexed_range(i + 3, i + 3 + lx.tokens[i + 2].len);
  std::optional<TokRange> pred = call(lx, content, "cfg");
  if (!pred) return false;
  std::optional<bool> holds = eval_cfg(lx, *pred, cfg);
  return holds && !*holds;
}

void append_attr(const LexedSource& lx, const Attr& a, TokenStream& out) {
  if (a.as_written(lx)) {
    TokenStream t = to_token_stream(lx, lexed_range(a.hash, lx.next_tree(a.bracket)));
    out.append(t);
    return;
  }
  TokenStream head = to_token_stream(lx, lexed_range(a.hash, a.bracket + 1));
  TokenStream inner = to_token_stream(lx, a.content);
  head[TokenIndex(1)].len = static_cast<std::uint32_t>(inner.size());
  out.append(head);
  out.append(inner);
}

void append_configured(const LexedSource& lx, TokRange r, const CfgSet& cfg, TokenStream& out) {
  if (!mentions_cfg(lx, r)) {
    TokenStream t = to_token_stream(lx, r);
    if (out.size() == 0) {
      out = std::move(t);
    } else {
      out.append(t);
    }
    return;
  }
  // First what goes: elements whose cfg fails and attributes that were
  // configured away, and what takes the place of the latter.
  std::vector<char> dropped(r.end.index - r.begin.index, 0);
  std::vector<std::pair<std::uint32_t, Attr>> inserted;  // before lexed entry `first`
  for (const Element& e : configurable_elements(lx, r)) {
    if (dropped[e.begin - r.begin.index]) continue;  // inside a variant that went
    std::vector<std::uint32_t> hashes;
    std::uint32_t i = e.begin;
    while (lx.is_outer_attr(i, e.end)) {
      hashes.push_back(i);
      i = lx.next_tree(i + 1);
    }
    if (hashes.empty()) continue;
    std::optional<std::vector<Attr>> attrs = configure_attrs(lx, hashes, cfg, true);
    if (!attrs) {
      for (std::uint32_t k = e.begin; k < e.drop_end; ++k) dropped[k - r.begin.index] = 1;
      continue;
    }
    for (std::uint32_t h : hashes) {
      std::vector<Attr> from;
      for (const Attr& a : *attrs) {
        if (a.hash == h) from.push_back(a);
      }
      if (from.size() == 1 && from[0].as_written(lx)) continue;
      for (std::uint32_t k = h; k < lx.next_tree(h + 1); ++k) dropped[k - r.begin.index] = 1;
      for (const Attr& a : from) inserted.emplace_back(h, a);
    }
  }
  // Nested groups were visited after the elements around them.
  std::stable_sort(inserted.begin(), inserted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // Then the copy, each group's length counted anew.
  std::vector<std::pair<std::size_t, std::uint32_t>> open;  // output index, lexed end
  auto close_until = [&](std::uint32_t pos) {
    while (!open.empty() && open.back().second <= pos) {
      out[TokenIndex(static_cast<std::uint32_t>(open.back().first))].len = static_cast<std::uint32_t>(out.size() - open.back().first - 1);
      open.pop_back();
    }
  };
  std::size_t next_insert = 0;
  for (std::uint32_t i = r.begin.index; i < r.end.index; ++i) {
    close_until(i);
    for (; next_insert < inserted.size() && inserted[next_insert].first == i; ++next_insert) {
      append_attr(lx, inserted[next_insert].second, out);
    }
    if (dropped[i - r.begin.index]) continue;
    TokenStream t = to_token_stream(lx, lexed_range(i, i + 1));
    out.push_back(t[TokenIndex(0)]);
    if (lx.tokens[i].kind == Kind::group) open.emplace_back(out.size() - 1, i + 1 + lx.tokens[i].len);
  }
  close_until(r.end.index);
}

}  // namespace quillet::cli
