// Diagnostics in rustc's JSON form (`--error-format=json`), one object per
// line, for editors and CI annotators: message, code, level, spans with
// their byte offsets, lines, columns and source text, children (help and
// notes, a suggestion with its replacement) and the rendered text.
#pragma once

#include <string>
#include <string_view>

#include "report/diagnostic.h"

namespace quillet::cli {

// `text` is the source the span refers to (normalised: no byte order mark,
// LF line ends) and `original` the file as read, whose offsets rustc gives;
// `rendered` is the human form.
[[nodiscard]] std::string to_json(const Diagnostic& d, std::string_view file, std::string_view text,
                                  std::string_view original, std::string_view rendered);

// A diagnostic with no place in a file (a file that cannot be read, a
// closing count).
[[nodiscard]] std::string to_json(std::string_view message, std::string_view rendered,
                                  std::string_view level = "error");

}  // namespace quillet::cli
