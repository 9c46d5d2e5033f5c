// Errors are values: a message with the spans of the first and last token
// of what it covers. They become `::core::compile_error!` only at the entry.
// The derive's panics are values too, and travel the same path: a `Result`
// (base/result.h) is a value, an error, or a panic with its fixed message.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

#include "base/buf.h"
#include "base/result.h"
#include "base/str.h"
#include "syntax/token.h"

namespace quillet {

struct Error {
  Str message;
  Span start = call_site;
  Span end = call_site;

  // An error covering the trees `r` of `ts` (call-site spans when empty).
  [[nodiscard]] static Error spanning(Str message, Tokens ts, TokRange r);
  // The debug form, `Error("message")`.
  [[nodiscard]] Str debug() const;
  // `::core::compile_error! { "message" }`, appended to `out`.
  void to_compile_error(TokenStream& out) const;
};

// What stops a computation: an error to report, or a panic that ends the
// expansion at once (`error.message` is then the panic's text).
struct Failure {
  Error error;
  bool panic = false;
};

[[nodiscard]] inline Failure panic(Str message) { return {Error{message}, true}; }

}  // namespace quillet
