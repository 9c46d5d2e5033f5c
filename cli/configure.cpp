#include "configure.h"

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
  auto drop = [&](std::uint32_t b, std::uint32_t e) {
    for (std::uint32_t i = b; i < e; ++i) dropped[i - r.begin.index] = 1;
  };
  for (std::uint32_t g = r.begin.index; g < r.end.index; ++g) {
    if (lx.tokens[g].kind != Kind::group || dropped[g - r.begin.index]) continue;
    std::uint32_t end = g + 1 + lx.tokens[g].len;
    std::uint32_t element = g + 1;
    while (element < end) {
      std::vector<std::uint32_t> hashes;
      std::uint32_t i = element;
      while (lx.is_outer_attr(i, end)) {
        hashes.push_back(i);
        i = lx.next_tree(i + 1);
      }
      std::uint32_t stop = i;
      while (stop < end && !lx.tokens[stop].is_punct(',')) stop = lx.next_tree(stop);
      std::uint32_t after = stop < end ? stop + 1 : end;
      if (!hashes.empty()) {
        std::optional<std::vector<Attr>> attrs = configure_attrs(lx, hashes, cfg, true);
        if (!attrs) {
          // A field or variant goes with its trailing comma, as rustc
          // collects it.
          drop(element, after);
        } else {
          for (std::uint32_t h : hashes) {
            std::vector<Attr> from;
            for (const Attr& a : *attrs) {
              if (a.hash == h) from.push_back(a);
            }
            if (from.size() == 1 && from[0].as_written(lx)) continue;
            drop(h, lx.next_tree(h + 1));
            for (const Attr& a : from) inserted.emplace_back(h, a);
          }
        }
      }
      element = after;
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
