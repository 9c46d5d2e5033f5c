// Placeholders that name nothing: `{nope}` on a struct without such a field,
// or `{1}` on a one-field tuple. The derive passes them on as `write!`
// arguments, and the compiler then rejects them with E0425; the core reports
// which they are, so that the tool can say the same without compiling.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "expand.h"
#include "lexer/lex.h"
#include "syntax/token.h"

namespace quillet::cli {

struct UnboundArgument {
  std::string_view name;
  Span span;  // where the compiler points: the message
  std::string_view similar;  // the binding the compiler would suggest instead, or empty
  std::uint32_t index = 0;   // its place among the expansion's arguments
};

// Whether `a` is `Self` where it names an enum or a struct with braces: the
// compiler resolves it, and refuses it as a value.
[[nodiscard]] bool self_is_no_value(const Facts& facts, const UnboundArgument& a);

// The compiler's choice of a similar name among `candidates`: a match but
// for case, else the closest within a third of the length (transpositions
// count one), else the same `_`-separated words in another order.
[[nodiscard]] std::string_view similar_name(std::string_view name, std::vector<std::string_view> candidates);

// The `write!` arguments of an expansion that no binding of its struct or
// match arm provides, as the core found them.
[[nodiscard]] std::vector<UnboundArgument> unbound_arguments(const Facts& facts);

// What else an argument could name in the file: values declared or imported
// by name (`const`, `static`, `fn`, tuple and unit structs, `use … as x`),
// and whether a glob import may bring in more.
class ValueNames {
 public:
  explicit ValueNames(const LexedSource& lx);
  // False when the name may resolve to something of the file or of a glob
  // import, so that the compiler would not report it as E0425.
  [[nodiscard]] bool surely_unknown(std::string_view name) const;

 private:
  std::unordered_set<std::string> names_;
  bool glob_ = false;
};

}  // namespace quillet::cli
