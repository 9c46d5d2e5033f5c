// The driver and the generators of the `Display` implementation.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

#include "attr.h"
#include "base/buf.h"
#include "base/str.h"
#include "syntax/error.h"
#include "syntax/parse.h"
#include "syntax/token.h"

namespace quillet {

// What an expansion found, as data for the tools, so that none of them
// reads the generated code back to learn it: its error, and every argument
// of its `write!`s with what binds it. The proc macro asks for none and
// pays nothing for them.
struct Facts {
  struct Argument {
    Str name;
    bool raw = false;            // written `r#name`
    bool bound = false;          // a binding of its scope has its name
    Span span = call_site;       // where the compiler points: at the message
    std::uint32_t scope = 0;     // the index of its scope in `scopes`
    bool derive_context = false; // it resolves where the derive binds it (a tuple field)
  };

  // One `write!` of a message: what `format_args!` is handed.
  struct Format {
    Token literal;               // the string literal, as written out (its form, text and span)
    Str value;                   // its value, escapes resolved
    std::uint32_t first = 0;     // its arguments are `arguments[first, first + count)`
    std::uint32_t count = 0;
    std::uint32_t scope = 0;     // the index of its scope in `scopes`
  };

  // The derive's panic: its kind and the attribute to blame, in the list
  // of the type's attributes or of the variant at `variant`.
  struct Panic {
    PanicKind kind = PanicKind::none;
    const Attribute* attribute = nullptr;
    std::uint32_t variant = npos;  // npos: the type's own attributes
  };
  // A message that was read: the attribute that supplied it, and its literal
  // (an index into the input).
  struct Source {
    std::uint32_t variant = npos;  // npos: the struct's message, or the enum's own
    const Attribute* attribute = nullptr;
    std::uint32_t literal = npos;
  };

  bool failed = false;           // the expansion is `error`, as a compile error
  Error error;
  Buf<Argument> arguments;       // in the order of the output
  Buf<Format> formats;           // in the order of the output
  Buf<View<Str>> scopes;         // the names each struct's or arm's pattern binds, as declared
  Panic panic;                   // set when the derive panicked
  Buf<Source> messages;          // in the order they were read
  bool parsed = false;           // `input` holds the parsed input
  DeriveInput input;             // as the derive read it, so that no tool parses it again
};

[[nodiscard]] Result<TokenStream> derive(const DeriveInput& input, Facts* facts = nullptr);

// `write!(formatter, «literal», «arguments»)`, with no `?` or `;` after it.
void write_message(TokenStream& out, const Message& m);
// The enum's message, `": "` and the variant's, each `write!` but the last
// followed by `?;`; the variant's alone without a prefix.
void write_variant_message(TokenStream& out, const VariantMessage& m);

// The where clause of the impl header: the input's own, plus
// `T: ::core::fmt::Display` for every type parameter without a trait bound.
// Linear in parameters and predicates but for a sort: both are found by
// name through an index.
[[nodiscard]] WhereClause generate_where_clause(Tokens src, const Generics& generics,
                                                const WhereClause* where_clause);

// A path of identifiers with the call-site span; each `::` has its second
// `:` at the mixed-site span.
[[nodiscard]] TokenStream join_paths(View<Str> name_segments, bool relative);

}  // namespace quillet
