// A file's text as its diagnostics show it: lines, display columns, and the
// characters and widths the compiler gives them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lexer/lex.h"
#include "report/range_min.h"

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

// The character at `s[i]` when it is not ASCII, and its length in bytes:
// a stray byte is U+FFFD, one long. By value, so that a loop's index stays
// in a register.
struct CharAt {
  char32_t ch;
  std::size_t len;
};
[[nodiscard]] CharAt multibyte_at(std::string_view s, std::size_t i);

// The character at `s[i]`, moving `i` past it; the text is the lexer's,
// valid UTF-8, but a stray byte still moves on by one, as U+FFFD.
[[nodiscard]] inline char32_t next_char(std::string_view s, std::size_t& i) {
  if (static_cast<unsigned char>(s[i]) < 0x80) return static_cast<unsigned char>(s[i++]);
  CharAt c = multibyte_at(s, i);
  i += c.len;
  return c.ch;
}

// The display width of one character: a tab is four, wide East Asian
// characters and emoji two, combining marks none.
[[nodiscard]] inline std::size_t char_width(char32_t c) {
  if (c == '\t') return 4;
  if (c < 0x300) return 1;
  if ((c >= 0x300 && c <= 0x36F) || c == 0x200B || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F)) return 0;
  bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0xA4CF) ||
              (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
              (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
              (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}


// Leading white space in columns (the compiler has made each tab four
// spaces by then), or 0 for a line of nothing else.
[[nodiscard]] std::size_t leading_white_space(std::string_view line);

}  // namespace quillet::cli
