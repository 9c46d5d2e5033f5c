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

// The where clause of the impl header: the input's own, plus
// `T: ::core::fmt::Display` for every type parameter without a trait bound.
[[nodiscard]] WhereClause generate_where_clause(const TokenStream& src, const Generics& generics,
                                                const WhereClause* where_clause);

}  // namespace quillet
