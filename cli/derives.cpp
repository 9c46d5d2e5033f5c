#include "derives.h"

namespace quillet::cli {
namespace {

class Finder {
 public:
  Finder(const LexedSource& lx, DeriveName derive)
      : lx_(lx), ts_(lx.tokens), n_(static_cast<std::uint32_t>(lx.tokens.size())), derive_(derive), skipped_(n_, 0) {}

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
  [[nodiscard]] bool is_outer_attr(std::uint32_t i, std::uint32_t end) const {
    return i + 1 < end && ts_[i].is_punct('#') && ts_[i + 1].is_group(Delim::bracket);
  }

  // `#[derive(…)]` at `i`: the index of its parenthesised list, or npos.
  [[nodiscard]] std::uint32_t derive_list(std::uint32_t i) const {
    const Token& bracket = ts_[i + 1];
    if (bracket.len < 2) return npos;
    std::uint32_t first = i + 2;
    if (!ts_[first].is_ident("derive") || !ts_[first + 1].is_group(Delim::paren)) return npos;
    if (next_tree(ts_, first + 1) != i + 2 + bracket.len) return npos;
    return first + 1;
  }

  // In the list at `list`, the first path naming our derive: its trees.
  [[nodiscard]] TokRange find_in_list(std::uint32_t list) const {
    TokRange inner = group_inner(ts_, list);
    std::uint32_t start = inner.begin;
    for (std::uint32_t i = inner.begin; i <= inner.end; i = i < inner.end ? next_tree(ts_, i) : i + 1) {
      if (i == inner.end || ts_[i].is_punct(',')) {
        if (names_derive({start, i})) return {start, i};
        start = i + 1;
      }
    }
    return {};
  }

  [[nodiscard]] bool names_derive(TokRange r) const {
    std::uint32_t len = r.end - r.begin;
    auto sep = [&](std::uint32_t i) { return ts_[i].is_joint(':') && ts_[i + 1].is_punct(':'); };
    const Token* t = ts_.data() + r.begin;
    if (len == 1) return t[0].is_ident(derive_.name);
    if (len == 4) return t[0].is_ident(derive_.crate) && sep(r.begin + 1) && t[3].is_ident(derive_.name);
    if (len == 6) {
      return sep(r.begin) && t[2].is_ident(derive_.crate) && sep(r.begin + 3) && t[5].is_ident(derive_.name);
    }
    return false;
  }

  void scan_level(std::uint32_t begin, std::uint32_t end) {
    std::uint32_t i = begin;
    while (i < end) {
      if (is_macro_rules(i, end)) {
        skipped_[i + 3] = 1;
        i = next_tree(ts_, i + 3);
        continue;
      }
      if (!is_outer_attr(i, end)) {
        i = next_tree(ts_, i);
        continue;
      }
      std::uint32_t run_start = i;
      std::vector<std::uint32_t> attrs;
      while (is_outer_attr(i, end)) {
        attrs.push_back(i);
        i = next_tree(ts_, i + 1);
      }
      i = consider_item(run_start, attrs, i, end);
    }
  }

  [[nodiscard]] bool is_macro_rules(std::uint32_t i, std::uint32_t end) const {
    return i + 3 < end && ts_[i].is_ident("macro_rules") && ts_[i + 1].is_punct('!') && ts_[i + 2].is_ident() &&
           ts_[i + 3].is_group();
  }

  // The attributes `attrs` precede the item at `body`: records it if one of
  // them derives ours, and returns where scanning goes on.
  std::uint32_t consider_item(std::uint32_t run_start, const std::vector<std::uint32_t>& attrs, std::uint32_t body,
                              std::uint32_t end) {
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
    site.item = {run_start, item_end};
    site.path_span = join(path.begin, path.end - 1);
    site.attr_span = join(attrs[which], next_tree(ts_, attrs[which] + 1) - 1);
    for (std::uint32_t i = path.begin; i < path.end; ++i) site.path += ts_[i].kind == Kind::punct ? std::string(1, ts_[i].ch) : ts_[i].text;
    for (std::size_t k = 0; k < attrs.size(); ++k) {
      std::uint32_t attr_end = next_tree(ts_, attrs[k] + 1);
      if (k <= which && derive_list(attrs[k]) != npos) continue;
      site.input.insert(site.input.end(), ts_.begin() + attrs[k], ts_.begin() + attr_end);
    }
    site.input.insert(site.input.end(), ts_.begin() + body, ts_.begin() + item_end);
    sites_.push_back(std::move(site));
    return item_end;
  }

  // The end of the item whose visibility or keyword is at `i`: after its
  // `;` or its body `{…}` (outside of `<…>`, where a const default may be
  // a block). Fills in the item's kind and name.
  [[nodiscard]] std::uint32_t item_end_from(std::uint32_t i, std::uint32_t end, DeriveSite& site) const {
    std::uint32_t k = i;
    if (k < end && ts_[k].is_ident("pub")) {
      k = next_tree(ts_, k);
      if (k < end && ts_[k].is_group(Delim::paren)) k = next_tree(ts_, k);
    }
    if (k < end && (ts_[k].is_ident("struct") || ts_[k].is_ident("enum") || ts_[k].is_ident("union"))) {
      site.kind = ts_[k].text;
      if (k + 1 < end && ts_[k + 1].is_ident()) site.name = ts_[k + 1].text;
    }
    int angle = 0;
    for (std::uint32_t j = i; j < end; j = next_tree(ts_, j)) {
      const Token& t = ts_[j];
      bool arrow = j > i && (ts_[j - 1].is_joint('-') || ts_[j - 1].is_joint('='));
      if (t.is_punct('<')) ++angle;
      if (t.is_punct('>') && !arrow && angle > 0) --angle;
      if (angle == 0 && (t.is_punct(';') || t.is_group(Delim::brace))) return next_tree(ts_, j);
    }
    return end;
  }

  [[nodiscard]] SourceSpan join(std::uint32_t first, std::uint32_t last) const {
    const SourceSpan& a = lx_.spans[ts_[first].span];
    const SourceSpan& b = lx_.spans[ts_[last].span];
    SourceSpan s = a;
    s.hi = b.hi;
    s.end_line = b.end_line;
    s.end_col = b.end_col;
    return s;
  }

  void sort_by_position() {
    // Insertion sort: few sites, and mostly in order already.
    for (std::size_t i = 1; i < sites_.size(); ++i) {
      for (std::size_t j = i; j > 0 && sites_[j - 1].item.begin > sites_[j].item.begin; --j) {
        std::swap(sites_[j - 1], sites_[j]);
      }
    }
  }

  const LexedSource& lx_;
  const TokenStream& ts_;
  std::uint32_t n_;
  DeriveName derive_;
  std::vector<char> skipped_;
  std::vector<DeriveSite> sites_;
};

}  // namespace

std::vector<DeriveSite> find_derives(const LexedSource& lx, DeriveName derive) {
  return Finder(lx, derive).run();
}

}  // namespace quillet::cli
