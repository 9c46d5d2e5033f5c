#include "syntax/error.h"

#include "emit/builder.h"
#include "syntax/literal.h"
#include "syntax/span.h"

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
  // Every token shows its carets where the error says, but resolves at the
  // call site: a token of the user's would resolve `::core` in the user's
  // edition, and in 2015 that is the crate root. The braces and the message
  // resolve there too, so that the compiler can still join the span from
  // the path to the braces (it joins only spans of one context).
  Span path = resolved_at(start, call_site);
  Span body = resolved_at(end, call_site);
  Builder b(out);
  b.path_sep(path, path);
  b.ident("core", path);
  b.path_sep(path, path);
  b.ident("compile_error", path);
  b.punct('!', Spacing::alone, path);
  auto g = b.open(Delim::brace, body);
  b.string_value(message, body);
  b.close(g);
}

}  // namespace quillet
