#include "read/derives.h"

#include <algorithm>
#include <optional>

#include "read/configure.h"

namespace quillet::cli {
namespace {

class Finder {
 public:
  Finder(const LexedSource& lx, DeriveName derive, const CfgSet* cfg)
      : lx_(lx),
        ts_(lx.tokens),
        n_(static_cast<std::uint32_t>(lx.tokens.size())),
        derive_(std::move(derive)),
        cfg_(cfg),
        skipped_(n_, 0) {}

  [[nodiscard]] std::uint32_t next(std::uint32_t i) const { return lx_.next_tree(i); }

  std::vector<DeriveSite> run() {
    scan_level(0, n_);
    // Every group's trees are one level; the flat stream lists the groups
    // in source order, so no recursion is needed to reach any depth.
    std::uint32_t skip_until = 0;
    for (std::uint32_t g = 0; g < n_; ++g) {
      if (!ts_[g].is_group() || g < skip_until) continue;
      if (skipped_[g]) {
        skip_until = g + 1 + ts_[g].len;
        continue;
      }
      scan_level(g + 1, g + 1 + ts_[g].len);
    }
    // Levels were visited outer first; report in source order.
    sort_by_position();
    return std::move(sites_);
  }

 private:
  // `#[derive(…)]`: the index of its parenthesised list, or npos.
  [[nodiscard]] std::uint32_t derive_list(const Attr& a) const {
    if (a.content.end.index - a.content.begin.index < 2) return npos;
    std::uint32_t first = a.content.begin.index;
    if (!lx_.is_ident(first, "derive") || !ts_[first + 1].is_group('(')) return npos;
    if (next(first + 1) != a.content.end.index) return npos;
    return first + 1;
  }
  [[nodiscard]] std::uint32_t derive_list(std::uint32_t hash) const { return derive_list(as_written(hash)); }
  [[nodiscard]] Attr as_written(std::uint32_t hash) const {
    return {hash, hash + 1, lexed_range(hash + 2, hash + 2 + ts_[hash + 1].len)};
  }

  // In the list at `list`, the first path naming our derive: its trees.
  [[nodiscard]] TokRange find_in_list(std::uint32_t list) const {
    TokRange inner = lexed_range(list + 1, list + 1 + ts_[list].len);
    std::uint32_t start = inner.begin.index;
    for (std::uint32_t i = inner.begin.index; i <= inner.end.index; i = i < inner.end.index ? next(i) : i + 1) {
      if (i == inner.end.index || ts_[i].is_punct(',')) {
        if (names_derive(lexed_range(start, i))) return lexed_range(start, i);
        start = i + 1;
      }
    }
    return {};
  }

  [[nodiscard]] bool names_derive(TokRange r) const {
    std::uint32_t len = r.end.index - r.begin.index;
    auto sep = [&](std::uint32_t i) { return ts_[i].is_joint(':') && ts_[i + 1].is_punct(':'); };
    std::uint32_t b = r.begin.index;
    if (len == 1) return (derive_.bare && lx_.is_ident(b, derive_.name)) || any_of(b, derive_.aliases);
    auto crate = [&](std::uint32_t i) { return lx_.is_ident(i, derive_.crate) || any_of(i, derive_.crates); };
    if (len == 4) return crate(b) && sep(b + 1) && lx_.is_ident(b + 3, derive_.name);
    if (len == 6) return sep(b) && crate(b + 2) && sep(b + 3) && lx_.is_ident(b + 5, derive_.name);
    return false;
  }

  [[nodiscard]] bool any_of(std::uint32_t i, const std::vector<std::string>& names) const {
    for (const std::string& s : names) {
      if (lx_.is_ident(i, s)) return true;
    }
    return false;
  }

  void scan_level(std::uint32_t begin, std::uint32_t end) {
    if (cfg_ && level_configured_away(begin, end)) return;
    std::uint32_t i = begin;
    while (i < end) {
      if (is_macro_rules(i, end)) {
        skipped_[i + 3] = 1;
        i = next(i + 3);
        continue;
      }
      if (is_macro_call(i, end)) {
        skipped_[i + 2] = 1;
        note_macro(i, i + 2);
        i = next(i + 2);
        continue;
      }
      if (!lx_.is_outer_attr(i, end)) {
        i = next(i);
        continue;
      }
      std::uint32_t run_start = i;
      std::vector<std::uint32_t> attrs;
      while (lx_.is_outer_attr(i, end)) {
        attrs.push_back(i);
        i = next(i + 1);
      }
      i = consider_item(run_start, attrs, i, end);
    }
  }

  // `name!(…)`, `name![…]`, `name!{…}`: the macro decides what becomes of
  // its tokens, so a derive written inside is never handed that text.
  [[nodiscard]] bool is_macro_call(std::uint32_t i, std::uint32_t end) const {
    if (!(i + 2 < end && ts_[i].is_ident() && ts_[i + 1].is_punct('!') && ts_[i + 2].is_group())) return false;
    // `if !(a)`, `return ![x]…`: a keyword before a negation.
    static const char* const keywords[] = {"as",  "break", "else",  "in",    "let",  "match", "move",
                                           "mut", "ref",   "return", "while", "yield", "if",    "box"};
    if (ts_[i].form != LexForm::raw_ident) {
      for (const char* k : keywords) {
        if (lx_.is_ident(i, k)) return false;
      }
    }
    return true;
  }

  // Counts the derives of ours in the macro call's group at `g`, at any
  // depth: a flat walk of its entries.
  void note_macro(std::uint32_t name, std::uint32_t g) {
    std::uint32_t count = 0;
    std::uint32_t end = g + 1 + ts_[g].len;
    for (std::uint32_t i = g + 1; i + 1 < end; ++i) {
      if (!lx_.is_outer_attr(i, end)) continue;
      std::uint32_t list = derive_list(i);
      if (list != npos && !find_in_list(list).empty()) ++count;
    }
    if (count == 0) return;
    SkippedMacro m;
    m.name = lx_.token_text(name);
    m.line = join(name, name).line;
    m.derives = count;
    skipped_macros_.push_back(std::move(m));
  }

  [[nodiscard]] bool is_macro_rules(std::uint32_t i, std::uint32_t end) const {
    return i + 3 < end && lx_.is_ident(i, "macro_rules") && ts_[i + 1].is_punct('!') && ts_[i + 2].is_ident() &&
           ts_[i + 3].is_group();
  }

  // `#![cfg(…)]` that fails among the inner attributes that open a file or
  // a module: nothing in it is compiled.
  bool level_configured_away(std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t i = begin; i + 2 < end && ts_[i].is_punct('#') && ts_[i + 1].is_punct('!'); i = next(i + 2)) {
      if (inner_cfg_fails(lx_, i, end, *cfg_)) {
        skip_groups(begin, end);
        return true;
      }
    }
    return false;
  }

  void skip_groups(std::uint32_t begin, std::uint32_t end) {
    for (std::uint32_t g = begin; g < end; g = next(g)) {
      if (ts_[g].is_group()) skipped_[g] = 1;
    }
  }

  // The attributes written at `hashes` precede the item at `body`: records
  // it if one of them (once configured) derives ours, and returns where
  // scanning goes on.
  std::uint32_t consider_item(std::uint32_t run_start, const std::vector<std::uint32_t>& hashes, std::uint32_t body,
                              std::uint32_t end) {
    std::vector<Attr> attrs;
    if (cfg_) {
      std::optional<std::vector<Attr>> configured = configure_attrs(lx_, hashes, *cfg_);
      if (!configured) {
        DeriveSite ignored;
        std::uint32_t item_end = item_end_from(body, end, ignored);
        skip_groups(body, item_end);
        return item_end;
      }
      attrs = std::move(*configured);
    } else {
      for (std::uint32_t h : hashes) attrs.push_back(as_written(h));
    }
    std::size_t which = attrs.size();
    TokRange path{};
    for (std::size_t k = 0; k < attrs.size() && which == attrs.size(); ++k) {
      std::uint32_t list = derive_list(attrs[k]);
      if (list == npos) continue;
      path = find_in_list(list);
      if (!path.empty()) which = k;
    }
    if (which == attrs.size()) return body;
    DeriveSite site;
    std::uint32_t item_end = item_end_from(body, end, site);
    site.item = lexed_range(run_start, item_end);
    site.path_span = join(path.begin.index, path.end.index - 1);
    site.attr_span = join(attrs[which].hash, next(attrs[which].bracket) - 1);
    for (std::uint32_t i = path.begin.index; i < path.end.index; ++i) site.path += lx_.token_text(i);
    for (std::size_t k = 0; k < attrs.size(); ++k) {
      if (k <= which && derive_list(attrs[k]) != npos) continue;
      site.input_attrs.push_back(attrs[k]);
    }
    site.body = lexed_range(body, item_end);
    site.cfg = cfg_;
    sites_.push_back(std::move(site));
    return item_end;
  }

  // The end of the item whose visibility or keyword is at `i`: after its
  // `;` or its body `{…}` (outside of `<…>`, where a const default may be
  // a block). Fills in the item's kind and name.
  [[nodiscard]] std::uint32_t item_end_from(std::uint32_t i, std::uint32_t end, DeriveSite& site) const {
    std::uint32_t k = i;
    if (k < end && lx_.is_ident(k, "pub")) {
      k = next(k);
      if (k < end && ts_[k].is_group('(')) k = next(k);
    }
    if (k < end && (lx_.is_ident(k, "struct") || lx_.is_ident(k, "enum") || lx_.is_ident(k, "union"))) {
      site.kind = lx_.token_text(k);
      if (k + 1 < end && ts_[k + 1].is_ident()) site.name = lx_.token_text(k + 1);
    }
    int angle = 0;
    for (std::uint32_t j = i; j < end; j = next(j)) {
      bool arrow = j > i && (ts_[j - 1].is_joint('-') || ts_[j - 1].is_joint('='));
      if (ts_[j].is_punct('<')) ++angle;
      if (ts_[j].is_punct('>') && !arrow && angle > 0) --angle;
      if (angle == 0 && (ts_[j].is_punct(';') || ts_[j].is_group('{'))) return next(j);
    }
    return end;
  }

  // Located only once a site is found: most files have none.
  [[nodiscard]] SourceSpan join(std::uint32_t first, std::uint32_t last) {
    if (!lines_) lines_.emplace(lx_.text);
    return lines_->locate(ts_[first].lo, ts_[last].hi);
  }

  void sort_by_position() {
    // Nested levels interleave with outer ones: a file of many may hold
    // thousands of sites, so no insertion sort.
    std::stable_sort(sites_.begin(), sites_.end(),
                     [](const DeriveSite& a, const DeriveSite& b) { return a.item.begin < b.item.begin; });
  }

  const LexedSource& lx_;
  const std::vector<LexToken>& ts_;
  std::uint32_t n_;
  DeriveName derive_;
  const CfgSet* cfg_;  // none: attributes as written
  std::vector<char> skipped_;
  std::vector<DeriveSite> sites_;
  std::optional<LineIndex> lines_;

 public:
  std::vector<SkippedMacro> skipped_macros_;
};

}  // namespace

std::vector<DeriveSite> find_derives(const LexedSource& lx, DeriveName derive) {
  return Finder(lx, std::move(derive), nullptr).run();
}

std::vector<DeriveSite> find_derives(const LexedSource& lx, DeriveName derive, const CfgSet& cfg,
                                     std::vector<SkippedMacro>& skipped) {
  Finder f(lx, std::move(derive), &cfg);
  std::vector<DeriveSite> sites = f.run();
  skipped = std::move(f.skipped_macros_);
  return sites;
}

TokenStream derive_input(const LexedSource& lx, const DeriveSite& site, const TokenStream* file) {
  TokenStream out;
  auto copy = [&](TokRange r) {
    out.append(file->data() + r.begin.index, r.size());
  };
  for (const Attr& a : site.input_attrs) {
    if (file && a.as_written(lx)) {
      copy(lexed_range(a.hash, lx.next_tree(a.bracket)));
    } else {
      append_attr(lx, a, out);
    }
  }
  if (file && (!site.cfg || !mentions_cfg(lx, site.body))) {
    copy(site.body);
  } else if (site.cfg) {
    append_configured(lx, site.body, *site.cfg, out);
  } else {
    TokenStream part = to_token_stream(lx, site.body);
    if (out.size() == 0) return part;
    out.append(part);
  }
  return out;
}

}  // namespace quillet::cli
