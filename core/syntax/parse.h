// The derive input: the item under `#[derive(Display)]`, parsed from the
// flat token stream the compiler handed us. It is index ranges into that
// stream and views of it, never copies; the lists live in the arena. The
// where clause is a list of views, because the generators copy and extend it.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

#include "syntax/error.h"
#include "syntax/token.h"

namespace quillet {

class Builder;

// Positions in the stream are token indices, `TokenIndex::None` for none.
struct Attribute {
  enum class Form : std::uint8_t { path, list, name_value };
  TokRange tokens;                // `#` and the bracket group
  TokRange path;                  // the path inside the brackets
  Str ident;         // the path's identifier when it is a single one, else empty
  Form form = Form::path;
  TokenIndex args = TokenIndex::None;  // list: the delimited group; name-value: the `=`
  TokRange value;                 // name-value: the value's trees after `=`
};

// `name` is the attribute's path when that path is exactly the identifier
// `name`: one segment, no leading `::`, no generic arguments.
[[nodiscard]] inline bool has_path(const Attribute& a, Str name) { return !a.ident.empty() && a.ident == name; }

// The string literal of `#[name = "…"]` (looking through invisible groups),
// or none for any other form or value.
[[nodiscard]] TokenIndex name_value_string(Tokens ts, const Attribute& a);

// The argument list `#[name(…)]` (any delimiter) parsed as exactly one
// string literal: the literal's index, or the parser's error.
[[nodiscard]] Result<TokenIndex> parse_string_argument(Tokens ts, const Attribute& a);

struct Bound {
  TokRange tokens;
  bool is_trait = false;          // a trait bound (`?Sized` included), not a lifetime or `use<…>`
};

struct GenericParam {
  enum class Kind : std::uint8_t { lifetime, type, constant };
  Kind kind = Kind::type;
  TokRange attrs;                 // outer attributes
  TokRange decl;                  // lifetime: its tokens; type: the ident; const: `const`, ident, `:` and type
  TokenIndex name = TokenIndex::None;  // type/const: the identifier
  TokenIndex colon = TokenIndex::None;  // lifetime/type: the `:` before the bounds
  TokRange bounds;                // lifetime/type: the bounds after the colon, separators included
  View<Bound> bound_list;        // type: the bounds one by one
  TokRange default_value;         // `=` and the default, left out of impl generics
  TokenIndex comma = TokenIndex::None;  // the `,` written after the parameter
};

// The parts of a predicate are views (of the input, or of tokens the
// generators made), so a predicate is copied by value and changed by
// replacing a view, never by writing through one.
struct WhereBound {
  Tokens tokens;
  bool is_trait = false;
  Tokens plus;                    // the `+` after the bound, when written
};

struct WherePredicate {
  bool lifetime = false;          // `'a: 'b`, held whole in `head`
  Tokens head;                    // `for<…>` and the bounded type
  Str ident;                      // the bounded type when it is a single identifier
  Tokens colon;
  View<WhereBound> bounds;
  Tokens comma;                   // the `,` after the predicate, when written
};

struct WhereClause {
  Token where_kw;
  Buf<WherePredicate> predicates;
};

struct Generics {
  TokenIndex lt = TokenIndex::None;  // `<` and `>`, none when no list is written
  TokenIndex gt = TokenIndex::None;
  Buf<GenericParam> params;
  bool has_where = false;
  WhereClause where_clause;
};

struct Field {
  TokRange attrs;
  TokRange vis;
  TokenIndex name = TokenIndex::None;  // named fields
  TokRange ty;
};

struct Fields {
  enum class Shape : std::uint8_t { named, unnamed, unit };
  Shape shape = Shape::unit;
  TokenIndex group = TokenIndex::None;  // the brace or parenthesis group
  View<Field> fields;
};

struct Variant {
  View<Attribute> attrs;
  TokRange tokens;                // from the first attribute to the last tree
  TokenIndex name = TokenIndex::None;
  Fields fields;
  TokRange discriminant;          // the value after `=`
};

struct DeriveInput {
  enum class Data : std::uint8_t { struct_, enum_, union_ };
  Tokens tokens;
  View<Attribute> attrs;
  TokRange vis;
  TokenIndex keyword = TokenIndex::None;  // `struct`, `enum` or `union`
  TokenIndex name = TokenIndex::None;
  Generics generics;
  Data data = Data::struct_;
  Fields fields;                  // struct and union
  View<Variant> variants;         // enum
  TokRange whole;                 // every tree of the item
};

// Parses the whole stream as one struct, enum or union.
[[nodiscard]] Result<DeriveInput> parse_derive_input(Tokens ts);

// Printing for an implementation: `<'a, T: Bound, const N: usize>` without
// defaults and lifetimes first; `<'a, T, N>`; and a where clause, which
// prints nothing when it has no predicate.
void print_impl_generics(Tokens src, const Generics& g, Builder& out);
void print_type_generics(Tokens src, const Generics& g, Builder& out);
void print_where_clause(const WhereClause& w, Builder& out);

}  // namespace quillet
