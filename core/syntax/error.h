// Errors are values: a message with the spans of the first and last token
// of what it covers. They become `::core::compile_error!` only at the entry.
#pragma once

#include <string>
#include <utility>

#include "syntax/token.h"

namespace quillet {

struct Error {
  std::string message;
  Span start = call_site;
  Span end = call_site;

  // An error covering the trees `r` of `ts` (call-site spans when empty).
  [[nodiscard]] static Error spanning(std::string message, const TokenStream& ts, TokRange r);
  // The debug form, `Error("message")`.
  [[nodiscard]] std::string debug() const;
  // `::core::compile_error! { "message" }`, appended to `out`.
  void to_compile_error(TokenStream& out) const;
};

// A value or an error. Small on purpose: the core needs nothing more.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)), ok_(true) {}  // NOLINT: implicit by design
  Result(Error error) : error_(std::move(error)), ok_(false) {}  // NOLINT
  [[nodiscard]] bool ok() const { return ok_; }
  [[nodiscard]] T& value() { return value_; }
  [[nodiscard]] const T& value() const { return value_; }
  [[nodiscard]] Error& error() { return error_; }
  [[nodiscard]] const Error& error() const { return error_; }

 private:
  T value_{};
  Error error_{};
  bool ok_;
};

// A fault that ends the expansion at once with a fixed message; the entry
// turns it into a panic that the compiler reports as the derive's failure.
struct Panic {
  std::string message;
};

}  // namespace quillet
