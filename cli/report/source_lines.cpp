#include "report/source_lines.h"

#include "base/chars.h"

namespace quillet::cli {

namespace {

// The columns of the character at `s[i]` (none for a line end), moving `i`
// past it: the loop of every column lookup, so ASCII takes no call.
std::size_t columns_of_next(std::string_view s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) {
    ++i;
    return b == '\n' ? 0 : b == '\t' ? 4 : 1;
  }
  CharAt c = multibyte_at(s, i);
  i += c.len;
  return char_width(c.ch);
}

}  // namespace

CharAt multibyte_at(std::string_view s, std::size_t i) {
  chars::Decoded d = chars::decode_lossy(s.data(), s.size(), i);
  return {d.ch, d.len};
}

// Leading white space in columns (the compiler has made each tab four
// spaces by then), or 0 for a line of nothing else.
std::size_t leading_white_space(std::string_view line) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < line.size();) {
    char32_t c = next_char(line, i);
    if (!is_pattern_white_space(c)) return count;
    count += c == '\t' ? 4 : 1;
  }
  return 0;
}

std::size_t display_width(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < text.size();) width += char_width(next_char(text, i));
  return width;
}

SourceLines::SourceLines(std::string_view text) : text_(text), index_(text) {
  constexpr std::uint32_t stride = LineIndex::stride;
  widths_.reserve(text.size() / stride + 2);
  std::uint32_t width = 0;
  std::size_t i = 0;
  for (std::uint32_t k = 0; k * stride <= text.size(); ++k) {
    // Characters are counted where they start.
    while (i < k * stride) width += static_cast<std::uint32_t>(columns_of_next(text, i));
    widths_.push_back(width);
  }
}

std::size_t SourceLines::width_before(std::uint32_t pos) const {
  constexpr std::uint32_t stride = LineIndex::stride;
  if (pos > text_.size()) pos = static_cast<std::uint32_t>(text_.size());
  std::size_t k = pos / stride;
  std::size_t width = widths_[k];
  std::size_t i = k * stride;
  while (i < text_.size() && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) ++i;  // counted before
  std::string_view text = text_;  // a local, which no call can change
  while (i < pos) width += columns_of_next(text, i);
  return width;
}

std::size_t SourceLines::column(std::uint32_t line, std::uint32_t pos) const {
  return width_before(pos) - width_before(line_start(line));
}

std::uint32_t SourceLines::position_at(std::uint32_t line, std::size_t col) const {
  constexpr std::uint32_t stride = LineIndex::stride;
  std::uint32_t start = line_start(line);
  auto end = static_cast<std::uint32_t>(start + this->line(line).size());
  std::size_t target = width_before(start) + col;
  // The last checkpoint on the line at or before the column, then a scan.
  std::size_t lo = start / stride + 1;
  std::size_t hi = end / stride + 1;
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (widths_[mid] <= target) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  std::size_t i = lo - 1 > start / stride ? (lo - 1) * stride : start;
  std::size_t width = width_before(static_cast<std::uint32_t>(i));
  if (i > start) {
    // A checkpoint may fall inside a character: start at the next one.
    while (i < end && (static_cast<unsigned char>(text_[i]) & 0xC0) == 0x80) ++i;
    width = width_before(static_cast<std::uint32_t>(i));
  }
  while (i < end) {
    std::size_t at = i;
    char32_t c = next_char(text_, i);
    std::size_t w = char_width(c);
    if (width + w > target) return static_cast<std::uint32_t>(at);
    width += w;
  }
  return end;
}

void SourceLines::build_tables() const {
  if (narrowest_.built()) return;
  std::uint32_t count = index_.line_count();
  std::vector<std::uint32_t> negated_width(count + 1, 0xFFFF'FFFFu);
  std::vector<std::uint32_t> indent(count + 1, 0xFFFF'FFFFu);
  for (std::uint32_t n = 1; n <= count; ++n) {
    std::string_view text = line(n);
    auto width = static_cast<std::uint32_t>(column(n, static_cast<std::uint32_t>(line_start(n) + text.size())));
    negated_width[n] = 0xFFFF'FFFFu - width;
    std::size_t ws = leading_white_space(text);
    std::size_t i = 0;
    bool blank = ws == 0 && (text.empty() || is_pattern_white_space(next_char(text, i)));
    if (!blank) indent[n] = static_cast<std::uint32_t>(ws);
  }
  narrowest_.build(std::move(negated_width));
  indents_.build(std::move(indent));
}

std::size_t SourceLines::max_width(std::uint32_t first, std::uint32_t last) const {
  build_tables();
  return 0xFFFF'FFFFu - narrowest_.query(first, last);
}

std::size_t SourceLines::min_indent(std::uint32_t first, std::uint32_t last) const {
  build_tables();
  std::uint32_t m = indents_.query(first, last);
  return m == 0xFFFF'FFFFu ? 0 : m;
}

}  // namespace quillet::cli
