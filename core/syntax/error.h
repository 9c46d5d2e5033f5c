// Errors are values: a message with the spans of the first and last token
// of what it covers. They become `::core::compile_error!` only at the entry.
// The derive's panics are values too, and travel the same path: a `Result`
// is a value, an error, or a panic with its fixed message.
#pragma once

#include "base/buf.h"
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

// A value or a failure. Small on purpose: the core needs nothing more.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(moved(value)) {}  // NOLINT: implicit by design
  Result(Error error) : failure_{error, false}, failed_(true) {}  // NOLINT
  Result(Failure failure) : failure_(failure), failed_(true) {}  // NOLINT
  [[nodiscard]] bool ok() const { return !failed_; }
  [[nodiscard]] bool panicked() const { return failed_ && failure_.panic; }
  [[nodiscard]] T& value() { return value_; }
  [[nodiscard]] const T& value() const { return value_; }
  [[nodiscard]] Error& error() { return failure_.error; }
  [[nodiscard]] const Error& error() const { return failure_.error; }
  // The failure, to hand on to the caller's own result.
  [[nodiscard]] Failure failure() const { return failure_; }

 private:
  T value_{};
  Failure failure_{};
  bool failed_ = false;
};

}  // namespace quillet
