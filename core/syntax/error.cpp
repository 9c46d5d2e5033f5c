#include "syntax/error.h"

#include "build/builder.h"
#include "syntax/literal.h"

namespace quillet {

Error Error::spanning(Str message, Tokens ts, TokRange r) {
  Error e{message};
  if (!r.empty() && r.end <= ts.size()) {
    e.start = ts[r.begin].span;
    e.end = ts[last_tree(ts, r)].span;
  }
  return e;
}

Str Error::debug() const { return concat("Error(", quote_string(message), ")"); }

void Error::to_compile_error(TokenStream& out) const {
  Builder b(out);
  b.path_sep(start, start);
  b.ident("core", start);
  b.path_sep(start, start);
  b.ident("compile_error", start);
  b.punct('!', Spacing::alone, start);
  auto g = b.open(Delim::brace, end);
  b.string_value(message, end);
  b.close(g);
}

}  // namespace quillet
