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

#include "read/derives.h"
#include "report/diagnostic.h"
#include "expand.h"
#include "lexer/lex.h"
#include "syntax/token.h"

namespace quillet::cli {

struct Lints {
  std::vector<Diagnostic> warnings;  // in source order
};

// The findings for the derive of `site`, whose input is `input` (spans are
// lexed token indices), from what its expansion found (`facts`: the input as
// the derive parsed it, and where each message came from).
[[nodiscard]] Lints lint_derive(const LexedSource& lx, const LineIndex& lines, const DeriveSite& site,
                                Tokens input, const Facts& facts);

// For a derive that panicked: the error it becomes, placed at the doc
// attribute the panic blames, with the order that works; nothing when the
// panic is not about the order or form of doc attributes. The panic's text
// (`panic_message`) is shown as it is.
[[nodiscard]] std::optional<Diagnostic> doc_panic(const LexedSource& lx, const LineIndex& lines,
                                                  const DeriveSite& site, Tokens input, const Facts& facts,
                                                  std::string_view panic_message);

}  // namespace quillet::cli
