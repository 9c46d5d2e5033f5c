// Finding the items of a lexed file that derive a given macro, and the
// tokens the compiler would hand that derive.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lexer/lex.h"
#include "syntax/token.h"

namespace quillet::cli {

// A derive macro as it may be named in `#[derive(…)]`: `Display`,
// `quillet::Display` or `::quillet::Display`.
struct DeriveName {
  std::string_view crate = "quillet";
  std::string_view name = "Display";
};

struct DeriveSite {
  TokRange item;           // the item's lexed tokens, from its first outer attribute
  // The lexed trees the compiler hands the derive, in order: ranges, not
  // copies, so that nested derives cost no more memory than the file.
  std::vector<TokRange> input_parts;
  SourceSpan path_span;    // the derive's path in the list: the expansion's call site
  SourceSpan attr_span;    // the whole `#[derive(…)]` attribute
  std::string path;        // the path as written, e.g. "quillet::Display"
  std::string kind;        // "struct", "enum" or "union"; empty for any other item
  std::string name;        // the item's name, when it has one
};

// Every item at any depth (modules, function bodies, blocks) with an outer
// `#[derive(…)]` that lists `derive`, in source order. Bodies of
// `macro_rules!` are skipped: their items are templates, not items. The
// compiler removes the derive attributes up to and including the one that
// lists the derive; later ones stay in the input, as do all other attributes.
[[nodiscard]] std::vector<DeriveSite> find_derives(const LexedSource& lx, DeriveName derive = {});

// What the compiler hands the derive of `site`, copied out of `file`, the
// whole file as core tokens (`to_token_stream(lx)`): spans are lexed token
// indices, and no text is copied again however many derives there are.
[[nodiscard]] TokenStream derive_input(const TokenStream& file, const DeriveSite& site);

}  // namespace quillet::cli
