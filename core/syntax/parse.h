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

// Token indices here are bare `uint32_t`, `npos` for none (see syntax/token.h
// on why they are not yet a type of their own).
struct Attribute {
  enum class Form : std::uint8_t { path, list, name_value };
  TokRange tokens;                // `#` and the bracket group
  TokRange path;                  // the path inside the brackets
  Str ident;         // the path's identifier when it is a single one, else empty
  Form form = Form::path;
  std::uint32_t args = npos;      // list: the delimited group; name-value: the `=`
  TokRange value;                 // name-value: the value's trees after `=`
};

// `name` is the attribute's path when that path is exactly the identifier
// `name`: one segment, no leading `::`, no generic arguments.
[[nodiscard]] inline bool has_path(const Attribute& a, Str name) { return !a.ident.empty() && a.ident == name; }

// The string literal of `#[name = "…"]` (looking through invisible groups),
// or npos for any other form or value.
[[nodiscard]] std::uint32_t name_value_string(Tokens ts, const Attribute& a);

// The argument list `#[name(…)]` (any delimiter) parsed as exactly one
// string literal: the literal's index, or the parser's error.
[[nodiscard]] Result<std::uint32_t> parse_string_argument(Tokens ts, const Attribute& a);

struct Bound {
  TokRange tokens;
  bool is_trait = false;          // a trait bound (`?Sized` included), not a lifetime or `use<…>`
};

struct GenericParam {
  enum class Kind : std::uint8_t { lifetime, type, constant };
  Kind kind = Kind::type;
  TokRange attrs;                 // outer attributes
  TokRange decl;                  // lifetime: its tokens; type: the ident; const: `const`, ident, `:` and type
  std::uint32_t name = npos;      // type/const: the identifier
  std::uint32_t colon = npos;     // lifetime/type: the `:` before the bounds
  TokRange bounds;                // lifetime/type: the bounds after the colon, separators included
  View<Bound> bound_list;        // type: the bounds one by one
  TokRange default_value;         // `=` and the default, left out of impl generics
  std::uint32_t comma = npos;     // the `,` written after the parameter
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
  std::uint32_t lt = npos;        // `<` and `>`, npos when no list is written
  std::uint32_t gt = npos;
  Buf<GenericParam> params;
  bool has_where = false;
  WhereClause where_clause;
};

struct Field {
  TokRange attrs;
  TokRange vis;
  std::uint32_t name = npos;      // named fields
  TokRange ty;
};

struct Fields {
  enum class Shape : std::uint8_t { named, unnamed, unit };
  Shape shape = Shape::unit;
  std::uint32_t group = npos;     // the brace or parenthesis group
  View<Field> fields;
};

struct Variant {
  View<Attribute> attrs;
  TokRange tokens;                // from the first attribute to the last tree
  std::uint32_t name = npos;
  Fields fields;
  TokRange discriminant;          // the value after `=`
};

struct DeriveInput {
  enum class Data : std::uint8_t { struct_, enum_, union_ };
  Tokens tokens;
  View<Attribute> attrs;
  TokRange vis;
  std::uint32_t keyword = npos;   // `struct`, `enum` or `union`
  std::uint32_t name = npos;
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
