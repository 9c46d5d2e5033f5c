// Literal values: what a string literal's source text means, and how a
// value is written back as a literal.
// Code here runs below the out-of-memory jump: no automatic object may have a destructor (core/README.md).
#pragma once

#include "base/buf.h"
#include "base/opt.h"
#include "base/str.h"

namespace quillet {

// The value of a string literal, cooked (`"a\n"`) or raw (`r#"a"#`), with
// every escape resolved, in the current arena. None for any other kind of
// literal (bytes, byte strings, C strings, chars, numbers) or malformed text.
[[nodiscard]] Opt<Str> string_literal_value(Str text);

// `value` as a cooked string literal, quotes included, escaped the way the
// compiler prints `Literal::string` and `{:?}` of a `str`.
[[nodiscard]] Str quote_string(Str value);

// Text being assembled in the current arena.
class TextBuf {
 public:
  void push_back(char c) { b_.push_back(c); }
  void append(Str s) { b_.append(s.data(), static_cast<std::uint32_t>(s.size())); }
  void reserve(std::size_t n) { b_.reserve(n); }
  [[nodiscard]] bool empty() const { return b_.empty(); }
  [[nodiscard]] Str str() const { return {b_.data(), b_.size()}; }

 private:
  Buf<char> b_;
};

}  // namespace quillet
