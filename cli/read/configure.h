// What rustc does to an item before a derive sees it: each `#[cfg(…)]`
// that holds is removed, one that fails removes what it sits on, and each
// `#[cfg_attr(…)]` becomes its attributes or nothing. The item's own
// attributes are configured first (wherever they stand in the list), then
// its fields and variants, where a cfg that holds stays.
#pragma once

#include <optional>
#include <vector>

#include "read/cfg.h"
#include "lexer/lex.h"
#include "syntax/token.h"

namespace quillet::cli {

// An outer attribute after configuration. One that a `cfg_attr` produced
// keeps the `#` and the brackets of the attribute it was written in, as
// rustc's do, around the tokens it was written as.
struct Attr {
  std::uint32_t hash = 0;     // the `#`
  std::uint32_t bracket = 0;  // its `[…]` group
  TokRange content;           // the tokens inside the brackets
  [[nodiscard]] bool as_written(const LexedSource& lx) const {
    return content.begin.index == bracket + 1 && content.end.index == bracket + 1 + lx.tokens[bracket].len;
  }
};

// The attributes written at `hashes` (each a `#` followed by `[…]`),
// configured; nullopt when a cfg fails and so removes their item. A cfg
// that holds is removed from an item, and stays on a field or variant.
[[nodiscard]] std::optional<std::vector<Attr>> configure_attrs(const LexedSource& lx,
                                                               const std::vector<std::uint32_t>& hashes,
                                                               const CfgSet& cfg, bool keep_holding_cfg = false);

// `#![cfg(…)]` at `i` that fails: the module or file it stands in is gone.
[[nodiscard]] bool inner_cfg_fails(const LexedSource& lx, std::uint32_t i, std::uint32_t end, const CfgSet& cfg);

void append_attr(const LexedSource& lx, const Attr& a, TokenStream& out);

// Whether the trees `r` say `cfg` or `cfg_attr` anywhere: if not, they are
// handed over as written.
[[nodiscard]] bool mentions_cfg(const LexedSource& lx, TokRange r);

// The trees `r` of an item after its attributes, with every field and
// variant (an element of a `,`-separated group) configured.
void append_configured(const LexedSource& lx, TokRange r, const CfgSet& cfg, TokenStream& out);

}  // namespace quillet::cli
