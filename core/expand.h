// The driver and the generators of the `Display` implementation.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "syntax/error.h"
#include "syntax/parse.h"
#include "syntax/token.h"

namespace quillet {

[[nodiscard]] Result<TokenStream> derive(const DeriveInput& input);
[[nodiscard]] TokenStream specialization();
[[nodiscard]] Result<TokenStream> impl_struct(const DeriveInput& input, const Fields& data);
[[nodiscard]] Result<TokenStream> impl_enum(const DeriveInput& input, const std::vector<Variant>& data);

// A type parameter as the bounds algorithm sees it.
struct TypeParam {
  Token ident;                      // with the span of its declaration
  std::vector<TokenStream> bounds;  // its trait bounds (copies), in order
};

// The parameter bound map, in declaration order, so that the predicates
// added for unconstrained parameters come out in a fixed order.
using ParamBounds = std::vector<TypeParam>;

// The where clause of the impl header: the input's own, plus
// `T: ::core::fmt::Display` for every type parameter without a trait bound.
[[nodiscard]] WhereClause generate_where_clause(const TokenStream& src, const Generics& generics,
                                                const WhereClause* where_clause);

void ensure_where_clause_has_display_for_all_unconstrained_members(WhereClause& where_clause,
                                                                  const ParamBounds& type_params);
[[nodiscard]] ParamBounds extract_trait_constraints_from_source(const WhereClause& where_clause,
                                                                const ParamBounds& type_params);
void ensure_display_in_where_clause_for_type(WhereClause& where_clause, Token ident);
void add_display_constraint_to_type_predicate(WherePredicate& predicate);
void append_where_clause_type_predicate(WhereClause& where_clause, WherePredicate predicate);
[[nodiscard]] WherePredicate new_empty_where_type_predicate(Token ident);
[[nodiscard]] WhereClause new_empty_where_clause();
// A path of identifiers with the call-site span; each `::` has its second
// `:` at the mixed-site span. Panics on an empty list.
[[nodiscard]] TokenStream join_paths(const std::vector<std::string_view>& name_segments, bool relative);

}  // namespace quillet
