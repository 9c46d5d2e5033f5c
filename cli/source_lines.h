// A file's text as its diagnostics show it: lines, display columns, and the
// characters and widths the compiler gives them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lexer/lex.h"
#include "range_min.h"

namespace quillet::cli {

// The source a file's diagnostics refer to (the lexer's normalised text),
// indexed once: lines and display columns cost a lookup each, so that
// thousands of diagnostics on one long line cost no more than the line.
class SourceLines {
 public:
  explicit SourceLines(std::string_view text);
  [[nodiscard]] std::string_view text() const { return text_; }
  [[nodiscard]] std::string_view line(std::uint32_t n) const { return index_.line(n); }
  [[nodiscard]] std::uint32_t line_start(std::uint32_t n) const { return index_.line_start(n); }
  // Display columns of [line_start(line), pos), with `pos` on that line.
  [[nodiscard]] std::size_t column(std::uint32_t line, std::uint32_t pos) const;
  // The character of `line` that covers display column `col`, or its end.
  [[nodiscard]] std::uint32_t position_at(std::uint32_t line, std::size_t col) const;
  // Over lines [first, last]: the widest display width, and the least
  // leading white space of a line that holds anything else (0 if none).
  // Built on first use, then a lookup each, however many lines a span covers.
  [[nodiscard]] std::size_t max_width(std::uint32_t first, std::uint32_t last) const;
  [[nodiscard]] std::size_t min_indent(std::uint32_t first, std::uint32_t last) const;

 private:
  void build_tables() const;
  [[nodiscard]] std::size_t width_before(std::uint32_t pos) const;
  std::string_view text_;
  LineIndex index_;
  std::vector<std::uint32_t> widths_;  // display width before each multiple of the stride
  mutable RangeMin narrowest_;         // of the negated line widths, 1-based lines
  mutable RangeMin indents_;           // of the leading white space, blank lines at the maximum
};

// Columns that the compiler gives the text when it shows it: a tab is four,
// wide East Asian characters and emoji two, combining marks none.
[[nodiscard]] std::size_t display_width(std::string_view text);

// The character at `s[i]`, moving `i` past it (a stray byte: U+FFFD, by one).
[[nodiscard]] char32_t next_char(std::string_view s, std::size_t& i);

// The display width of one character: a tab is four, wide East Asian
// characters and emoji two, combining marks none.
[[nodiscard]] std::size_t char_width(char32_t c);

// White space as the compiler's lexer sees it.
[[nodiscard]] bool is_lexer_white_space(char32_t c);

// Leading white space in columns (the compiler has made each tab four
// spaces by then), or 0 for a line of nothing else.
[[nodiscard]] std::size_t leading_white_space(std::string_view line);

}  // namespace quillet::cli
