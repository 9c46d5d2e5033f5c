// Messages: the helper attributes of a type, and the message of a type or
// variant read from its `quillet` attribute or its first doc comment.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

#include "base/buf.h"
#include "base/opt.h"
#include "base/str.h"
#include "syntax/error.h"
#include "syntax/parse.h"
#include "syntax/token.h"

namespace quillet {

// One message, ready to be written with `write!`.
struct Display {
  Token format_literal;   // a string literal token (its text and span)
  Str value;              // the literal's value, escapes resolved
  Tokens arguments;       // `, name` pairs, one per placeholder

  // `write!(formatter, «literal» «arguments»)`, with no `?` or `;` after it.
  void render(TokenStream& out) const;
};

// The message of one enum variant, with the enum's own message before it
// under `#[prefix_enum_doc_attributes]`.
struct VariantDisplay {
  Opt<Display> enum_message;
  Display variant_message;

  void render(TokenStream& out) const;
};

// The two switches a type sets with its helper attributes.
struct AttrsHelper {
  bool ignore_extra_doc_attributes = false;
  bool prefix_enum_doc_attributes = false;

  AttrsHelper() = default;
  AttrsHelper(Tokens ts, View<Attribute> attrs);

  // The message of these attributes, or none; or the derive's panic.
  [[nodiscard]] Result<Opt<Display>> display(Tokens ts, View<Attribute> attrs) const;
  // A variant's message, prefixed by the enum's under the prefix flag.
  [[nodiscard]] Result<Opt<VariantDisplay>> display_with_input(Tokens ts, View<Attribute> enum_attrs,
                                                               View<Attribute> variant_attrs) const;
};

}  // namespace quillet
