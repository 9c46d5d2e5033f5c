// The driver and the generators of the `Display` implementation.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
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
// `predicates` indexes the clause's type predicates by bounded identifier.
void ensure_display_in_where_clause_for_type(WhereClause& where_clause, NameIndex& predicates, Token ident);
void add_display_constraint_to_type_predicate(WherePredicate& predicate);
void append_where_clause_type_predicate(WhereClause& where_clause, WherePredicate predicate);
[[nodiscard]] WherePredicate new_empty_where_type_predicate(Token ident);
[[nodiscard]] WhereClause new_empty_where_clause();
// A path of identifiers with the call-site span; each `::` has its second
// `:` at the mixed-site span. Panics on an empty list.
[[nodiscard]] Result<TokenStream> join_paths(View<Str> name_segments, bool relative);

// Identifiers to the first index recorded for each, in the arena: a table
// sized once, so that finding a parameter or a predicate by name is O(1).
class NameIndex {
 public:
  explicit NameIndex(std::uint32_t capacity);
  [[nodiscard]] std::uint32_t find(Str name) const;  // npos when absent
  void insert(Str name, std::uint32_t index);        // a name keeps its first index

 private:
  struct Slot {
    Str name;
    std::uint32_t index_plus_one;  // 0 for an empty slot, so that a table starts as zeroes
  };
  [[nodiscard]] std::uint32_t slot_of(Str name) const;
  Buf<Slot> slots_;
  std::uint32_t mask_ = 0;
};

}  // namespace quillet
