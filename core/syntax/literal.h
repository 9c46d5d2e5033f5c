// Literal values: what a string literal's source text means, and how a
// value is written back as a literal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// The value of a string literal, cooked (`"a\n"`) or raw (`r#"a"#`), with
// every escape resolved. Empty for any other kind of literal (bytes, byte
// strings, C strings, chars, numbers) or malformed text.
[[nodiscard]] std::optional<std::string> string_literal_value(std::string_view text);

// `value` as a cooked string literal, quotes included, escaped the way the
// compiler prints `Literal::string` and `{:?}` of a `str`.
[[nodiscard]] std::string quote_string(std::string_view value);

}  // namespace quillet
