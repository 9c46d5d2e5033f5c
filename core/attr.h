// The message stage: a type's helper attributes; the message of a type or
// variant, read from its `quillet` attribute or its first doc comment with
// its shorthand reduced; and its arguments bound to the fields they name.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

#include "base/buf.h"
#include "base/opt.h"
#include "base/str.h"
#include "fmt.h"
#include "syntax/error.h"
#include "syntax/parse.h"
#include "syntax/token.h"

namespace quillet {

// The message of one enum variant, with the enum's own message before it
// under `#[prefix_enum_doc_attributes]`.
struct VariantMessage {
  Opt<Message> enum_message;
  Message variant_message;
};

// The helper attributes the derive declares, as the compiler knows them.
inline constexpr Str helper_attributes[] = {"ignore_extra_doc_attributes", "prefix_enum_doc_attributes", "quillet"};

// Why the derive panicked, for the tools: each kind has its fixed text.
enum class PanicKind : std::uint8_t {
  none,
  quillet_argument,  // `#[quillet(…)]` holds no single string literal
  multi_line,        // more than one doc attribute without `#[ignore_extra_doc_attributes]`
  doc_not_string,    // the first doc attribute is not `doc = "…"`
  missing_prefix,    // `#[prefix_enum_doc_attributes]` on an enum without a message
  out_of_memory,
};

// For the tools: the attribute a message was read from, or what a panic
// over reading it blames.
struct MessageOrigin {
  PanicKind panic = PanicKind::none;
  // The attribute that supplied the message; on a panic, the one to blame
  // (none for a missing prefix: the enum is).
  const Attribute* attribute = nullptr;
  std::uint32_t literal = npos;  // the message's literal, an index into the input
};

// The two switches a type sets with its helper attributes.
struct AttrsHelper {
  bool ignore_extra_doc_attributes = false;
  bool prefix_enum_doc_attributes = false;

  AttrsHelper() = default;
  explicit AttrsHelper(View<Attribute> type_attrs);

  // The message of these attributes with its shorthand reduced, or none; or
  // the derive's panic.
  [[nodiscard]] Result<Opt<Message>> message(Tokens ts, View<Attribute> attrs) const;
  // The enum's message that every variant's follows under the prefix flag
  // (none without it), or the panic of an enum that has none. An enum reads
  // it once, and every arm shares its text.
  [[nodiscard]] Result<Opt<Message>> enum_prefix(Tokens ts, View<Attribute> enum_attrs) const;
  // A variant's message behind `prefix`, or none when the variant has none.
  [[nodiscard]] Result<Opt<VariantMessage>> variant_message(Tokens ts, const Opt<Message>& prefix,
                                                            View<Attribute> variant_attrs) const;
  // For the tools: the attribute `message` reads the message of `attrs`
  // from and its literal, or the panic it meets and what that blames. It
  // makes the same choices without building the message, so that the
  // derive itself pays nothing for it.
  [[nodiscard]] MessageOrigin origin(Tokens ts, View<Attribute> attrs) const;
};

// Names to the first index recorded for each, found by binary search over
// an order sorted once. A hash table would be faster on ordinary names, but
// names made to collide in its hash turn it quadratic; sorting is
// O(n log n) whatever the names are, and nothing depends on the order but
// the lookups themselves, so the output stays the same on every run.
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

// The fields of a struct or variant, as a message's arguments see them.
// Each argument stays located at the message, so that its errors are
// reported inside it, but resolves where its binding is made: at the field's
// own name for a named field, at the call site for `_0`, `_1`, … The message
// and the fields may come from different macro contexts (a user's
// macro_rules! supplying one and not the other), and a name only sees a
// binding made in its own context. A name that nothing binds keeps the
// message's span, so the compiler reports it exactly as it always has.
class FieldBindings {
 public:
  FieldBindings(Tokens src, const Fields& fields);

  // `m` with each placeholder bound, or marked unbound: a copy, so that an
  // enum's prefix is bound anew in every arm.
  [[nodiscard]] Message bound(const Message& m) const;

 private:
  // Where an argument called `name` resolves, when `resolves`; `found` when
  // a binding has exactly that name.
  [[nodiscard]] Span binding_of(Str name, bool& found, bool& resolves) const;

  Tokens src_;
  const Fields* fields_;
  Buf<Str> names_;
  NameIndex index_;
};

}  // namespace quillet
