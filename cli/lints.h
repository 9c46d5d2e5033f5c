// The tool's own warnings: mistakes that the derive lets through without a
// word (a struct that gets no impl, a helper attribute where it does
// nothing, a placeholder that names no field, `{r#…}`), and, for a derive
// that panics over its doc attributes, the attribute to blame. They look at
// the tokens the derive is handed, so they see what it sees once cfg and
// cfg_attr are applied.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "derives.h"
#include "diagnostic.h"
#include "lexer/lex.h"
#include "syntax/token.h"

namespace quillet::cli {

struct Lints {
  std::vector<Diagnostic> warnings;  // in source order
  // Errors the compiler will give for the expansion's code, which the
  // expansion itself does not show: a format string that `{r#…}` broke.
  std::vector<Diagnostic> errors;
};

// The findings for the derive of `site`, whose input is `input` (spans are
// lexed token indices). Call it in an arena scope: it parses the input
// there.
[[nodiscard]] Lints lint_derive(const LexedSource& lx, const LineIndex& lines, const DeriveSite& site,
                                Tokens input);

// For a derive that panicked with `panic_message`: the error it becomes,
// placed at the doc attribute that causes it, with the order that works;
// nothing when the panic is not about the order or form of doc attributes.
[[nodiscard]] std::optional<Diagnostic> doc_panic(const LexedSource& lx, const LineIndex& lines,
                                                  const DeriveSite& site, Tokens input,
                                                  std::string_view panic_message);

}  // namespace quillet::cli
