// The driver and the generators of the `Display` implementation.
#pragma once

#include "base/buf.h"
#include "base/str.h"
#include "syntax/error.h"
#include "syntax/parse.h"
#include "syntax/token.h"

namespace quillet {

class NameIndex;

[[nodiscard]] Result<TokenStream> derive(const DeriveInput& input);
[[nodiscard]] TokenStream specialization();
[[nodiscard]] Result<TokenStream> impl_struct(const DeriveInput& input, const Fields& data);
[[nodiscard]] Result<TokenStream> impl_enum(const DeriveInput& input, View<Variant> data);

// A type parameter as the bounds algorithm sees it: what matters of its
// bounds is whether it has any trait bound at all.
struct TypeParam {
  Token ident;                      // with the span of its declaration
  std::uint32_t trait_bounds = 0;   // declared, and found in the where clause
};

// The parameter bound map, in declaration order, so that the predicates
// added for unconstrained parameters come out in a fixed order.
using ParamBounds = Buf<TypeParam>;

// The where clause of the impl header: the input's own, plus
// `T: ::core::fmt::Display` for every type parameter without a trait bound.
// Linear in parameters and predicates: both are found by name through an index.
[[nodiscard]] WhereClause generate_where_clause(Tokens src, const Generics& generics,
                                                const WhereClause* where_clause);

void ensure_where_clause_has_display_for_all_unconstrained_members(WhereClause& where_clause,
                                                                  const ParamBounds& type_params);
[[nodiscard]] ParamBounds extract_trait_constraints_from_source(const WhereClause& where_clause,
                                                                const ParamBounds& type_params);
// Gives the predicate at `at` the bound `: ::core::fmt::Display`, or a new
// predicate for `ident` when `at` is npos; the index of that predicate.
std::uint32_t ensure_display_in_where_clause_for_type(WhereClause& where_clause, std::uint32_t at, Token ident);
void add_display_constraint_to_type_predicate(WherePredicate& predicate);
void append_where_clause_type_predicate(WhereClause& where_clause, WherePredicate predicate);
[[nodiscard]] WherePredicate new_empty_where_type_predicate(Token ident);
[[nodiscard]] WhereClause new_empty_where_clause();
// A path of identifiers with the call-site span; each `::` has its second
// `:` at the mixed-site span. Panics on an empty list.
[[nodiscard]] Result<TokenStream> join_paths(View<Str> name_segments, bool relative);

// Names to the first index recorded for each, found by binary search over
// an order sorted once. A hash table would be faster on ordinary names, but
// names made to collide in its hash turn it quadratic; sorting is
// O(n log n) whatever the names are, and nothing here depends on the order
// but the lookups themselves, so the output stays the same on every run.
class NameIndex {
 public:
  // `names[i]` is found as `i`; empty names are left out. The names must
  // outlive the index.
  explicit NameIndex(View<Str> names);
  [[nodiscard]] std::uint32_t find(Str name) const;  // npos when absent

 private:
  View<Str> names_;
  Buf<std::uint32_t> order_;  // the non-empty names' indices, by name and then index
};

}  // namespace quillet
