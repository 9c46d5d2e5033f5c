// Messages: the helper attributes of a type, and the message of a type or
// variant read from its `quillet` attribute or its first doc comment.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "syntax/error.h"
#include "syntax/parse.h"
#include "syntax/token.h"

namespace quillet {

// One message, ready to be written with `write!`.
struct Display {
  Token format_literal;   // a string literal token (its text and span)
  std::string_view value;  // the literal's value, escapes resolved
  TokenStream arguments;  // `, name` pairs, one per placeholder

  // `write!(formatter, «literal» «arguments»)`, with no `?` or `;` after it.
  void render(TokenStream& out) const;
};

// The message of one enum variant, with the enum's own message before it
// under `#[prefix_enum_doc_attributes]`.
struct VariantDisplay {
  std::optional<Display> enum_message;
  Display variant_message;

  void render(TokenStream& out) const;
};

// The two switches a type sets with its helper attributes.
struct AttrsHelper {
  bool ignore_extra_doc_attributes = false;
  bool prefix_enum_doc_attributes = false;

  AttrsHelper() = default;
  AttrsHelper(const TokenStream& ts, const std::vector<Attribute>& attrs);

  // The message of these attributes, or none. May throw `Panic`.
  [[nodiscard]] Result<std::optional<Display>> display(const TokenStream& ts, const std::vector<Attribute>& attrs) const;
  // A variant's message, prefixed by the enum's under the prefix flag. May throw `Panic`.
  [[nodiscard]] Result<std::optional<VariantDisplay>> display_with_input(const TokenStream& ts,
                                                                         const std::vector<Attribute>& enum_attrs,
                                                                         const std::vector<Attribute>& variant_attrs) const;
};

}  // namespace quillet
