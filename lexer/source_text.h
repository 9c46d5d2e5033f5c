// Tokens printed as Rust source text, in the manner of the compiler's own
// printing: for the command-line tool and the tests. The proc macro never
// prints tokens, so this is not part of its build.
#pragma once

#include <string>

#include "syntax/token.h"

namespace quillet {

[[nodiscard]] std::string to_source(const TokenStream& ts);
[[nodiscard]] std::string to_source(const TokenStream& ts, TokRange r);

}  // namespace quillet
