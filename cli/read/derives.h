// Finding the items of a lexed file that derive a given macro, and the
// tokens the compiler would hand that derive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "read/configure.h"
#include "lexer/lex.h"
#include "syntax/token.h"

namespace quillet::cli {

class CfgSet;

// A derive macro as it may be named in `#[derive(…)]`: `Display` (when
// `bare`) or an alias, and `quillet::Display` or `::quillet::Display` under
// the crate's name or any of `crates`.
struct DeriveName {
  std::string_view crate = "quillet";
  std::string_view name = "Display";
  std::vector<std::string> aliases;  // further bare names, e.g. from `use quillet::Display as Shown`
  std::vector<std::string> crates;   // further crate names, e.g. a renamed dependency
  bool bare = true;
};

struct DeriveSite {
  TokRange item;           // the item's lexed tokens, from its first outer attribute
  // What the compiler hands the derive, as a recipe over the lexed tokens
  // that `derive_input` follows: copies made for every site would cost the
  // square of the file when derives nest.
  std::vector<Attr> input_attrs;  // the attributes that stay, as configured
  TokRange body;                  // the item after its attributes
  const CfgSet* cfg = nullptr;    // the body's fields and variants configured by it, if set;
                                  // the `cfg` given to find_derives, which must outlive the sites
  SourceSpan path_span;    // the derive's path in the list: the expansion's call site
  SourceSpan attr_span;    // the whole `#[derive(…)]` attribute
  std::string path;        // the path as written, e.g. "quillet::Display"
  std::string kind;        // "struct", "enum" or "union"; empty for any other item
  std::string name;        // the item's name, when it has one
};

// Every item at any depth (modules, function bodies, blocks) with an outer
// `#[derive(…)]` that lists `derive`, in source order. Bodies of
// `macro_rules!` are skipped: their items are templates, not items; so are
// the tokens of macro calls. The
// compiler removes the derive attributes up to and including the one that
// lists the derive; later ones stay in the input, as do all other attributes.
[[nodiscard]] std::vector<DeriveSite> find_derives(const LexedSource& lx, DeriveName derive = {});

// A macro call (`name!(…)`, `name![…]`, `name!{…}`) whose tokens hold
// derives of ours. They are not expanded: the macro decides what the
// compiler sees, and rustc never hands the derive that text.
struct SkippedMacro {
  std::string name;         // the macro's name, without `!`
  std::uint32_t line = 0;   // of the name
  std::uint32_t derives = 0;
};

// As above, with the file configured by `cfg` as rustc configures it
// before a derive runs (configure.h); and the macro calls passed over, in
// the order they were met.
[[nodiscard]] std::vector<DeriveSite> find_derives(const LexedSource& lx, DeriveName derive, const CfgSet& cfg,
                                                   std::vector<SkippedMacro>& skipped);

// The tokens the compiler hands the derive of `site`, in the current arena;
// spans are lexed token indices. With `file`, the whole of `lx` as core
// tokens, what stands as written is copied out of it instead of converted
// again: derives nested N deep would convert the inner tokens N times.
[[nodiscard]] TokenStream derive_input(const LexedSource& lx, const DeriveSite& site,
                                       const TokenStream* file = nullptr);

}  // namespace quillet::cli
