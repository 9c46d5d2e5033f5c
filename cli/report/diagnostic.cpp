#include "report/diagnostic.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/chars.h"

namespace quillet::cli {
namespace {

std::string expand_tabs(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      out += "    ";
    } else {
      out += c;
    }
  }
  return out;
}

void rtrim(std::string& s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
}

bool is_blank_like(std::string_view s) {
  std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return true;
  std::size_t e = s.find_last_not_of(" \t");
  std::string_view t = s.substr(b, e - b + 1);
  if (t.substr(0, 2) == "//" && t.substr(0, 3) != "///" && t.substr(0, 3) != "//!") return true;
  return t == "{" || t == "}" || t == "(" || t == ")" || t == "[" || t == "]";
}

// The compiler's colours: the gutter in bold bright blue, the marks and the
// level in the level's colour, the message in bold.
constexpr const char* gutter_style = "\x1b[1m\x1b[94m";
constexpr const char* bold_style = "\x1b[1m";
constexpr const char* reset = "\x1b[0m";

const char* level_style(std::string_view level) {
  if (level == "warning") return "\x1b[1m\x1b[93m";
  if (level == "note") return "\x1b[1m\x1b[92m";
  if (level == "help") return "\x1b[1m\x1b[96m";
  return "\x1b[1m\x1b[91m";
}

// `s` in `style`; leading spaces are left unstyled unless `whole`, as the
// compiler does for the caret row and the line number respectively.
std::string paint(std::string_view s, const char* style, bool whole = false) {
  if (!style) return std::string(s);
  std::size_t b = whole ? 0 : s.find_first_not_of(' ');
  if (b == std::string_view::npos) return std::string(s);
  return std::string(s.substr(0, b)) + style + std::string(s.substr(b)) + reset;
}

// Display columns of a mark under a line: `count` of them from `lo`.
struct Cols {
  std::size_t lo = 0;
  std::size_t count = 1;
  // As seen in a window whose first column is `left`.
  [[nodiscard]] Cols from(std::size_t left) const { return {lo > left ? lo - left : 0, count}; }
};

// A secondary span's mark under a line: `-` under its columns, then its label.
struct Annotation {
  SourceSpan span;
  Cols cols;  // on the span's first line
  std::string_view label;
};

// A span's mark under a line, in display columns [lo, hi) of its window.
struct Mark {
  std::size_t lo = 0, hi = 1;
  bool primary = false;
  std::string_view label;
  // 's' or 'e': the start or the end of a main span over several lines,
  // whose frame runs in the margin to its `^`; it needs a row of its own.
  char frame = 0;
};

// The rows under a source line, one cell a column: what is written later
// over a cell replaces it, as the compiler draws into its buffer.
struct Grid {
  // Eight bytes a cell: a line may carry many marks, each with a row.
  struct Cell {
    char32_t ch = U' ';
    std::uint8_t style = 0;  // 0 none, 1 the main span's, 2 a secondary span's
  };
  explicit Grid(std::size_t n) : rows(n) {}
  void put(std::size_t row, std::size_t col, char32_t ch, bool primary) {
    std::vector<Cell>& r = rows[row];
    if (r.size() <= col) r.resize(col + 1);
    r[col] = {ch, static_cast<std::uint8_t>(primary ? 1 : 2)};
  }
  // One character a column, as the compiler writes a label.
  void puts(std::size_t row, std::size_t col, std::string_view text, bool primary) {
    for (std::size_t i = 0; i < text.size();) put(row, col++, next_char(text, i), primary);
  }
  // A row, each run of one style painted as one.
  [[nodiscard]] static std::string str(const std::vector<Cell>& row, const char* primary, const char* secondary) {
    std::string out;
    for (std::size_t i = 0; i < row.size();) {
      std::size_t j = i;
      std::string run;
      for (; j < row.size() && row[j].style == row[i].style; ++j) {
        char bytes[4];
        run.append(bytes, chars::encode(row[j].ch, bytes));
      }
      const char* style = row[i].style == 1 ? primary : row[i].style == 2 ? secondary : nullptr;
      out += style != nullptr ? paint(run, style, true) : run;
      i = j;
    }
    return out;
  }
  std::vector<std::vector<Cell>> rows;
};

// Where the compiler puts each label of `marks` (sorted by start column,
// the rightmost first): `row_of[i]` 0 beside its marks, k > 0 on a row of
// its own, the k-th below them; and how many rows there are below the marks'.
std::size_t label_rows(const std::vector<Mark>& marks, std::vector<std::size_t>& row_of) {
  auto labelled = [](const Mark& m) { return !m.label.empty(); };
  auto framed = [](const Mark& m) { return m.frame != 0; };
  // Whether `a`, `pad` columns wider at its end, and `b` share a column.
  auto overlaps = [](const Mark& a, const Mark& b, std::size_t pad) {
    return (b.lo <= a.lo && a.lo < b.hi) || (a.lo <= b.lo && b.lo < a.hi + pad);
  };
  std::size_t n = marks.size();
  std::size_t rows = 0, p = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n && labelled(marks[i]) && p == 0; ++j) {
      if (!overlaps(marks[j], marks[i], 0)) continue;
      // An unlabelled mark on the same columns is drawn as one with it.
      if (marks[j].lo == marks[i].lo && marks[j].hi == marks[i].hi && !labelled(marks[j])) continue;
      ++p;
      break;
    }
    row_of[i] = p;
    for (std::size_t j = i + 1; j < n; ++j) {
      std::size_t pad = labelled(marks[j]) ? marks[j].label.size() + 2 : 0;
      bool meets = overlaps(marks[j], marks[i], pad);
      // A frame's `_` run must not cross a label: either gets a row.
      if ((meets && labelled(marks[i]) && labelled(marks[j])) || (framed(marks[i]) && labelled(marks[j])) ||
          (labelled(marks[i]) && framed(marks[j])) || (framed(marks[i]) && framed(marks[j])) ||
          (meets && marks[j].hi <= marks[i].hi && labelled(marks[j]) && p == 0)) {
        ++p;
        break;
      }
    }
    rows = rows > p ? rows : p;
  }
  if (rows != 0) ++rows;
  return rows;
}

class Renderer {
 public:
  // `mark_style` null means plain text.
  Renderer(const SourceLines& lines, std::size_t width, const char* mark_style)
      : lines_(lines), w_(width), mark_(mark_style), gutter_(mark_style ? gutter_style : nullptr) {}

  void source(std::uint32_t n, char bar, bool margin) {
    std::string s = number(n);
    if (margin) s += " " + paint(std::string(1, bar), mark_);
    s += " " + expand_tabs(lines_.line(n));
    emit(std::move(s));
  }

  // A line already cut to its window (`bar` the frame of a span over lines).
  void source_code(std::uint32_t n, const std::string& code, char bar = 0) {
    std::string s = number(n);
    if (bar != 0) s += " " + paint(std::string(1, bar), mark_);
    emit(s + " " + code);
  }

  // Carets already cut to their window.
  void caret_row(const std::string& row, std::string_view label) {
    std::string s = std::string(w_ + 1, ' ') + paint("|", gutter_) + " " + paint(row, mark_);
    if (!label.empty()) s += " " + paint(label, mark_);
    emit(std::move(s));
  }

  // A row under the source: `lead` sits in the bar column (multi-line
  // snippets only), `fill` runs up to the marks at display column `col`.
  void marks(bool margin, char lead, char fill, Cols at, std::string_view label = {}) {
    std::string s = std::string(w_ + 1, ' ') + paint("|", gutter_);
    std::string frame;
    if (margin) {
      frame = std::string(1, lead) + std::string(at.lo + 1, fill);
    } else {
      frame = std::string(at.lo, ' ');
    }
    frame += std::string(at.count == 0 ? 1 : at.count, '^');
    s += " " + paint(frame, mark_, margin);
    if (!label.empty()) s += " " + paint(label, mark_);
    emit(std::move(s));
  }

  void ellipsis() { emit(paint("...", gutter_) + std::string(w_, ' ') + paint("|", mark_)); }
  // Secondary spans before the start of a main span over several lines, on
  // its first line (`secondary`, left to right, already in window columns):
  // the frame's `_` run with their `-` laid over it, then each label below
  // a `|`, the rightmost first.
  void frame_line(const std::vector<Cols>& secondary, const std::vector<std::string_view>& labels,
                   Cols main, std::string_view label) {
    std::string lead = std::string(w_ + 1, ' ') + paint("|", gutter_) + " ";
    std::string row;
    std::size_t at = 0;  // the columns the row has reached
    for (std::size_t k = 0; k < secondary.size(); ++k) {
      const Cols& c = secondary[k];
      std::size_t gap = c.lo > at ? c.lo - at : 0;
      if (k == 0) {
        row += paint(" " + std::string(gap + 1, '_'), mark_, true);
      } else {
        row += paint(std::string(gap, '_'), mark_, true);
      }
      row += paint(std::string(c.count, '-'), gutter_);
      at = c.lo + c.count > at ? c.lo + c.count : at;
    }
    std::size_t between = main.lo > at ? main.lo - at : 0;
    row += paint(std::string(between, '_') + "^", mark_, true);
    if (!label.empty()) row += " " + paint(label, mark_);
    emit(lead + row);
    std::string bar = paint("|", mark_) + " ";
    // One row of `|`s, then each label on a row of its own, the rightmost
    // first, below the `|`s of those still to come.
    for (std::size_t k = secondary.size(); k-- > 0;) {
      for (bool last : {false, true}) {
        if (!last && k + 1 < secondary.size()) continue;
        std::string line = lead + bar;
        std::size_t col = 0;
        for (std::size_t j = 0; j <= k; ++j) {
          std::size_t lo = secondary[j].lo;
          line += std::string(lo > col ? lo - col : 0, ' ');
          bool text = last && j == k;
          line += paint(text ? labels[j] : "|", gutter_);
          col = (lo > col ? lo : col) + 1;
        }
        emit(std::move(line));
      }
    }
  }

  // The marks under one line as the compiler lays them out, `marks` in
  // window columns: every span's `^` or `-` on the first row; a label after
  // its span where nothing to its right is in the way, else on a row of its
  // own below a `|` from its span, the rightmost span's nearest. `margin`:
  // the snippet has the frame column of a span over several lines.
  void layout(std::vector<Mark> marks, bool margin) {
    // The compiler's order: by start column, the rightmost first.
    std::stable_sort(marks.begin(), marks.end(), [](const Mark& a, const Mark& b) { return a.lo > b.lo; });
    // With a margin, its two columns come first in the grid: the frame's
    // `|` and a space.
    std::size_t shift = margin ? 2 : 0;
    std::size_t n = marks.size();
    std::vector<std::size_t> row_of(n);
    std::size_t rows = label_rows(marks, row_of);
    auto labelled = [](const Mark& m) { return !m.label.empty(); };
    auto framed = [](const Mark& m) { return m.frame != 0; };
    Grid grid(rows + 1);
    for (Mark& m : marks) {
      m.lo += shift;
      m.hi += shift;
    }
    // Row 0 is the marks' own; a label on row k > 0 sits at row k + 1.
    for (std::size_t i = 0; i < n; ++i) {
      if (row_of[i] == 0 || (!labelled(marks[i]) && !framed(marks[i]))) continue;
      for (std::size_t k = 0; k <= row_of[i]; ++k) grid.put(k, marks[i].lo, U'|', marks[i].primary);
    }
    // A frame: its `_` run on its row, from the margin to its mark; the
    // margin's `|` below a start's run, and down to an end's.
    for (std::size_t i = 0; i < n; ++i) {
      if (!framed(marks[i])) continue;
      std::size_t k = row_of[i];
      for (std::size_t c = 1; c < marks[i].lo; ++c) grid.put(k, c, U'_', true);
      if (marks[i].frame == 's') {
        for (std::size_t below = k + 1; below < grid.rows.size(); ++below) grid.put(below, 0, U'|', true);
      } else {
        for (std::size_t above = 0; above <= k; ++above) grid.put(above, 0, U'|', true);
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (!labelled(marks[i])) continue;
      if (row_of[i] == 0) {
        grid.puts(0, marks[i].hi + 1, marks[i].label, marks[i].primary);
      } else {
        grid.puts(row_of[i] + 1, marks[i].lo, marks[i].label, marks[i].primary);
      }
    }
    // The widest first, so that a narrower span inside it still shows; of
    // two as wide, the main one last.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      std::size_t wa = marks[a].hi - marks[a].lo, wb = marks[b].hi - marks[b].lo;
      if (wa != wb) return wa > wb;
      return !marks[a].primary && marks[b].primary;
    });
    for (std::size_t i : order) {
      for (std::size_t c = marks[i].lo; c < marks[i].hi; ++c) grid.put(0, c, marks[i].primary ? U'^' : U'-', marks[i].primary);
    }
    std::string lead = std::string(w_ + 1, ' ') + paint("|", gutter_) + " ";
    for (const std::vector<Grid::Cell>& row : grid.rows) emit(lead + grid.str(row, mark_, gutter_));
  }

  // The gap between two lines that are not next to each other.
  void gap() { emit(paint("...", gutter_)); }

  // `-` under a secondary span at display column `col`, its label after;
  // `bar` is the frame column of a snippet with a span over several lines.
  void secondary_marks(char bar, Cols at, std::string_view label) {
    std::string s = std::string(w_ + 1, ' ') + paint("|", gutter_);
    if (bar != 0) s += " " + paint(std::string(1, bar), mark_);
    s += " " + std::string(at.lo, ' ') + paint(std::string(at.count == 0 ? 1 : at.count, '-'), gutter_) + " " +
         paint(label, gutter_);
    emit(std::move(s));
  }

  std::string gutter(std::string_view s) const { return paint(s, gutter_); }

  std::string out;

 private:
  [[nodiscard]] std::string number(std::uint32_t n) const {
    std::string num = std::to_string(n);
    return paint(std::string(w_ - num.size(), ' ') + num, gutter_, true) + " " + paint("|", gutter_);
  }

  void emit(std::string s) {
    rtrim(s);
    out += s;
    out += '\n';
  }
  const SourceLines& lines_;
  std::size_t w_;
  const char* mark_;
  const char* gutter_;
};

// Display column of byte `pos` on line `line`.
std::size_t column_of(const SourceLines& lines, std::uint32_t pos, std::uint32_t line) {
  std::uint32_t start = lines.line_start(line);
  std::uint32_t end = start + static_cast<std::uint32_t>(lines.line(line).size());
  return lines.column(line, pos < start ? start : pos > end ? end : pos);
}

// The columns of a span on its first line; an empty span marks one.
Cols columns(const SourceLines& text, const SourceSpan& sp) {
  std::size_t lo = column_of(text, sp.lo, sp.line);
  std::size_t hi = sp.hi > sp.lo ? column_of(text, sp.hi, sp.line) : lo + 1;
  return {lo, hi > lo ? hi - lo : 1};
}

// The secondary spans of one row, in window columns, and their labels.
struct SharedRow {
  std::vector<Cols> cols;
  std::vector<std::string_view> labels;
};

SharedRow shared_row(const std::vector<const Annotation*>& same, std::size_t left) {
  SharedRow row;
  for (const Annotation* a : same) {
    row.cols.push_back(a->cols.from(left));
    row.labels.push_back(a->label);
  }
  return row;
}

// The compiler's width for code when stderr is no terminal.
constexpr std::size_t column_width_total = 140;

// Which part of a long line the compiler shows, in its own terms: it keeps
// the span and some context, and marks a cut with `...`. Columns count
// from 0; `left` is a character index, the rest display columns.
// What a snippet must show: the least indent of its lines, the leftmost and
// rightmost columns of its marks, and where its labels end.
struct Extent {
  std::size_t indent, span_left, span_right, label_right;
};

struct Margin {
  std::size_t whitespace_left, span_left, span_right, label_right;
  std::size_t computed_left = 0, computed_right = 0;
  std::size_t column_width, max_line_len;

  Margin(Extent e, std::size_t width, std::size_t line_len)
      : whitespace_left(e.indent > 6 ? e.indent - 6 : 0), span_left(e.span_left > 6 ? e.span_left - 6 : 0),
        span_right(e.span_right + 6), label_right(e.label_right + 6), column_width(width), max_line_len(line_len) {
    computed_left = whitespace_left > 20 ? whitespace_left - 16 : 0;
    computed_right = max_line_len > computed_left ? max_line_len : computed_left;
    if (computed_right - computed_left <= column_width) return;
    if (label_right - whitespace_left <= column_width) {
      computed_left = whitespace_left;
      computed_right = computed_left + column_width;
    } else if (label_right - span_left <= column_width) {
      std::size_t pad = (column_width - (label_right - span_left)) / 2;
      computed_left = span_left > pad ? span_left - pad : 0;
      computed_right = computed_left + column_width;
    } else if (span_right - span_left <= column_width) {
      std::size_t pad = (column_width - (span_right - span_left)) / 5 * 2;
      computed_left = span_left > pad ? span_left - pad : 0;
      computed_right = computed_left + column_width;
    } else {
      computed_left = span_left;
      computed_right = span_right;
    }
  }
  [[nodiscard]] bool cut_left() const { return computed_left > 0; }
  [[nodiscard]] std::size_t left(std::size_t line_len) const { return computed_left < line_len ? computed_left : line_len; }
  [[nodiscard]] std::size_t right(std::size_t line_len) const {
    if (line_len - left(line_len) <= column_width) return line_len;
    return computed_right < line_len ? computed_right : line_len;
  }
  [[nodiscard]] bool cut_right(std::size_t line_len) const {
    std::size_t r = computed_right;
    if (r == span_right || r == label_right) r = r > 6 ? r - 6 : 0;
    return r < line_len && computed_left + column_width < line_len;
  }
};

// A shortened line as the compiler builds it: one cell per display column,
// so that `...` over half of a wide character leaves a space.
class Cells {
 public:
  void push(std::string_view glyph, std::size_t width) {
    if (width == 0) {
      if (!cells_.empty()) cells_.back().glyph.append(glyph);
      return;
    }
    cells_.push_back({std::string(glyph), false});
    for (std::size_t k = 1; k < width; ++k) cells_.push_back({"", true});
  }
  [[nodiscard]] std::size_t size() const { return cells_.size(); }
  std::size_t taken = 0;  // columns taken from the source, before any `...`
  // Writes `...` over the cells from `at`.
  void dots(std::size_t at) {
    for (std::size_t k = at; k < at + 3 && k < cells_.size(); ++k) cells_[k] = {".", false};
    for (std::size_t k = at + 3; k < cells_.size() && cells_[k].continuation; ++k) cells_[k] = {" ", false};
  }
  // Puts `...` in place of the `count` cells from `at`.
  void elide(std::size_t at, std::size_t count) {
    if (at + count >= cells_.size()) return;
    std::vector<Cell> kept(cells_.begin(), cells_.begin() + static_cast<std::ptrdiff_t>(at));
    kept.insert(kept.end(), 3, Cell{".", false});
    kept.insert(kept.end(), cells_.begin() + static_cast<std::ptrdiff_t>(at + count), cells_.end());
    for (std::size_t k = at + 3; k < kept.size() && kept[k].continuation; ++k) kept[k] = {" ", false};
    cells_ = std::move(kept);
  }
  [[nodiscard]] std::string str() const {
    std::string out;
    for (const Cell& c : cells_) out += c.glyph;
    return out;
  }

 private:
  struct Cell {
    std::string glyph;
    bool continuation;
  };
  std::vector<Cell> cells_;
};

// Line `n` as the compiler shows it under margin `m`: cut to its window,
// with `...` where it was cut.
// With `from`, only the part from that many columns into the window, and
// with `right_dots` false, no `...` at its right end: the two ends of a line
// whose middle is cut out.
Cells window(const SourceLines& lines, std::uint32_t n, const Margin& m, std::size_t cap = std::string_view::npos, std::size_t from = 0,
             bool right_dots = true) {
  std::string_view text = lines.line(n);
  std::uint32_t start = lines.line_start(n);
  auto end = static_cast<std::uint32_t>(start + text.size());
  std::size_t line_len = lines.column(n, end);
  std::size_t right = m.right(line_len);
  std::size_t left = m.left(line_len) + from;
  if (left > right) left = right;
  Cells cells;
  std::uint32_t p = lines.position_at(n, left);
  // A tab or wide character across the left edge shows as what is left of it.
  if (p < end && lines.column(n, p) < left) {
    std::size_t i = p - start;
    char32_t c = next_char(text, i);
    std::size_t rest = lines.column(n, p) + char_width(c) - left;
    for (std::size_t k = 0; k < rest && k < right - left; ++k) cells.push(" ", 1);
    p = static_cast<std::uint32_t>(start + i);
  }
  while (p < end) {
    std::uint32_t at = p;
    std::size_t i = p - start;
    char32_t c = next_char(text, i);
    p = static_cast<std::uint32_t>(start + i);
    std::size_t w = char_width(c);
    if (cells.size() + w > right - left || cells.size() + w > cap) break;
    if (c == '\t') {
      for (int k = 0; k < 4; ++k) cells.push(" ", 1);
    } else {
      cells.push(lines.text().substr(at, p - at), w);
    }
  }
  cells.taken = cells.size();
  if (m.cut_left() && from == 0) cells.dots(0);
  bool cut_right = m.cut_right(line_len) || (p < end && cells.taken >= cap);
  if (right_dots && cut_right && cells.taken >= 3) cells.dots(cells.taken - 3);
  return cells;
}

// A span more than twice as wide as the window loses its middle, as the
// compiler cuts it: it keeps `span_head` columns past the span's start
// column (counted as if the line were not shifted) and `span_kept` in all.
constexpr std::size_t span_head = 41, span_kept = 90;

// The main span on one line, with no other span.
void single_line(Renderer& r, const SourceLines& lines, const SourceSpan& sp, std::size_t code_offset,
                 std::string_view label) {
  std::string_view text = lines.line(sp.line);
  std::uint32_t start = lines.line_start(sp.line);
  auto end = static_cast<std::uint32_t>(start + text.size());
  std::size_t lo = column_of(lines, sp.lo, sp.line);
  std::size_t hi = sp.hi > sp.lo ? column_of(lines, sp.hi, sp.line) : lo;
  Cols main{lo, hi > lo ? hi - lo : 1};
  std::size_t count = main.count;
  std::size_t width = column_width_total > code_offset ? column_width_total - code_offset : 0;
  std::size_t line_len = lines.column(sp.line, end);
  std::size_t span_end = hi > lo ? hi : lo + 1;
  Extent extent{leading_white_space(text), lo, span_end, span_end + (label.empty() ? 0 : label.size() + 1)};
  Margin m(extent, width, line_len);
  if (line_len <= width && !m.cut_left()) {
    r.source(sp.line, ' ', false);
    return r.marks(false, ' ', ' ', main, label);
  }
  std::size_t left = m.left(line_len);
  std::size_t shift = lo > left ? lo - left : 0;
  if (count <= 2 * width) {
    r.source_code(sp.line, window(lines, sp.line, m).str());
    return r.marks(false, ' ', ' ', main.from(left), label);
  }
  // A span this wide is never built whole: only the ends that are shown.
  std::size_t total = m.right(line_len) - left;
  std::size_t cut_at = lo + span_head;
  std::size_t cut = count - span_kept;
  if (cut_at + cut < total) {
    Cells head = window(lines, sp.line, m, cut_at, 0, false);
    Cells tail = window(lines, sp.line, m, std::string_view::npos, cut_at + cut);
    r.source_code(sp.line, head.str() + "..." + tail.str());
    std::size_t tail_carets = shift + count > cut_at + cut ? shift + count - cut_at - cut : 0;
    std::string row = std::string(shift < cut_at ? shift : cut_at, ' ');
    row += std::string(cut_at > shift ? cut_at - shift : 0, '^') + "..." + std::string(tail_carets, '^');
    return r.caret_row(row, label);
  }
  // Where the compiler would show all of a span wider than eight windows,
  // the line stops there.
  std::size_t cap = 8 * width;
  r.source_code(sp.line, window(lines, sp.line, m, cap).str());
  r.marks(false, ' ', ' ', {shift < cap ? shift : cap - 1, shift + count > cap ? (shift < cap ? cap - shift : 1) : count},
          label);
}

// A mark on a line of its own, in the line's display columns.
struct LineMark {
  std::uint32_t line;
  Mark mark;
};

// Spans on one line each, the main one among them or not: each line that
// holds one, with the lines between as the compiler elides them, and the
// marks under each. The window is one for all the lines, as the compiler
// cuts every line of a snippet alike. `margin`: the snippet has the frame
// column of a span over several lines.
void marked_lines(Renderer& r, const SourceLines& text, std::vector<LineMark> marks, std::size_t code_offset,
                  bool margin) {
  std::stable_sort(marks.begin(), marks.end(), [](const LineMark& a, const LineMark& b) { return a.line < b.line; });
  std::vector<std::uint32_t> lines;
  for (const LineMark& m : marks) {
    if (lines.empty() || lines.back() != m.line) lines.push_back(m.line);
  }
  if (lines.empty()) return;
  auto line_len = [&](std::uint32_t n) {
    return text.column(n, static_cast<std::uint32_t>(text.line_start(n) + text.line(n).size()));
  };
  Extent extent{npos, npos, 0, 0};
  std::size_t widest = 0;
  for (std::uint32_t n : lines) {
    std::string_view l = text.line(n);
    if (l.find_first_not_of(" \t\r") != std::string_view::npos && leading_white_space(l) < extent.indent)
      extent.indent = leading_white_space(l);
    widest = widest > line_len(n) ? widest : line_len(n);
  }
  if (extent.indent == npos) extent.indent = 0;
  for (const LineMark& m : marks) {
    extent.span_left = m.mark.lo < extent.span_left ? m.mark.lo : extent.span_left;
    extent.span_right = m.mark.hi > extent.span_right ? m.mark.hi : extent.span_right;
    std::size_t right = m.mark.hi + (m.mark.label.empty() ? 0 : m.mark.label.size() + 1);
    extent.label_right = right > extent.label_right ? right : extent.label_right;
  }
  std::size_t width = column_width_total > code_offset ? column_width_total - code_offset : 0;
  Margin m(extent, width, widest);
  bool whole = widest <= width && !m.cut_left();
  auto show = [&](std::uint32_t n) {
    if (whole) return r.source(n, ' ', margin);
    r.source_code(n, window(text, n, m).str(), margin ? ' ' : 0);
  };
  std::size_t k = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::uint32_t n = lines[i];
    show(n);
    std::size_t left = whole ? 0 : m.left(line_len(n));
    std::vector<Mark> here;
    for (; k < marks.size() && marks[k].line == n; ++k) {
      Mark mk = marks[k].mark;
      mk.lo = mk.lo > left ? mk.lo - left : 0;
      mk.hi = mk.hi > left ? mk.hi - left : 0;
      if (mk.hi <= mk.lo) mk.hi = mk.lo + 1;
      here.push_back(mk);
    }
    r.layout(std::move(here), margin);
    if (i + 1 < lines.size()) {
      std::uint32_t next = lines[i + 1];
      if (next - n == 2) show(n + 1);
      if (next - n > 2) r.gap();
    }
  }
}

// The lines the compiler shows of a span over several lines: the first, up
// to four more that say something, the one before the last, and the last.
std::vector<std::uint32_t> shown_lines(const SourceLines& text, std::uint32_t first, std::uint32_t last) {
  std::vector<std::uint32_t> lines{first};
  std::uint32_t middle = first + 4 < last ? first + 4 : last;
  std::uint32_t until = first;
  for (std::uint32_t n = middle; n-- > first;) {
    if (!is_blank_like(text.line(n))) {
      until = n + 1;
      break;
    }
  }
  for (std::uint32_t n = first + 1; n < until; ++n) lines.push_back(n);
  std::uint32_t before_last = last - 1;
  if (middle < before_last && !is_blank_like(text.line(before_last))) lines.push_back(before_last);
  lines.push_back(last);
  return lines;
}

// Secondary spans on lines before the main span's first (`before`, in line
// order): each line with its marks, and what lies between it and the next
// line shown, up to `next`, the main span's line.
void secondary_before(Renderer& r, const std::vector<const Annotation*>& before, std::uint32_t next, bool margin) {
  for (std::size_t k = 0; k < before.size(); ++k) {
    const Annotation& a = *before[k];
    std::uint32_t line = a.span.line;
    bool again = k + 1 < before.size() && before[k + 1]->span.line == line;
    if (k == 0 || before[k - 1]->span.line != line) r.source(line, ' ', margin);
    r.secondary_marks(margin ? ' ' : 0, a.cols, a.label);
    if (again) continue;
    std::uint32_t to = k + 1 < before.size() ? before[k + 1]->span.line : next;
    if (to - line == 2) r.source(line + 1, ' ', margin);
    if (to - line > 2) r.gap();
  }
}

// A span over several lines: the compiler's margin covers all of them, so
// a long line is cut the same way on each. `inside`: the secondary spans on
// its lines after the first, `same`: those on its first line, before it;
// `later`: after its start on that line; `tail`: those on its last line.
void multi_line(Renderer& r, const SourceLines& text, const SourceSpan& sp, std::uint32_t last, std::size_t code_offset,
                std::string_view label, const std::vector<const Annotation*>& inside,
                const std::vector<const Annotation*>& same, const std::vector<const Annotation*>& later,
                const std::vector<const Annotation*>& tail) {
  std::string_view first = text.line(sp.line);
  std::uint32_t rel = sp.lo - text.line_start(sp.line);
  // A span that starts a line's text, alone on it, is drawn as `/` in the
  // margin, with no row of `_` to its start.
  bool from_indent = first.substr(0, rel).find_first_not_of(" \t") == std::string_view::npos && same.empty() &&
                     later.empty();
  // The caret sits under the span's last character.
  std::uint32_t end_char = sp.hi > sp.lo ? sp.hi - 1 : sp.lo;
  while (end_char > sp.lo && (static_cast<unsigned char>(text.text()[end_char]) & 0xC0) == 0x80) --end_char;
  std::size_t lo = column_of(text, sp.lo, sp.line);
  std::size_t end = column_of(text, end_char, last);
  // Lines between the first and the last mark column 0.
  Extent extent{text.min_indent(sp.line, last), last > sp.line + 1 ? 0 : lo < end ? lo : end, (lo > end ? lo : end) + 1,
                end + 1 + (label.empty() ? 0 : label.size() + 1)};
  for (const std::vector<const Annotation*>* on : {&same, &later, &tail}) {
    for (const Annotation* a : *on) {
      if (a->cols.lo < extent.span_left) extent.span_left = a->cols.lo;
      if (a->cols.lo + a->cols.count > extent.span_right) extent.span_right = a->cols.lo + a->cols.count;
      std::size_t right = a->cols.lo + a->cols.count + a->label.size() + 1;
      if (right > extent.label_right) extent.label_right = right;
    }
  }
  if (extent.label_right < extent.span_right) extent.label_right = extent.span_right;
  // The marks of one line's secondary spans, in the window from `left`.
  auto marks_of = [](const std::vector<const Annotation*>& on, std::size_t left) {
    std::vector<Mark> out;
    for (const Annotation* a : on) {
      Cols c = a->cols.from(left);
      out.push_back({c.lo, c.lo + c.count, false, a->label});
    }
    return out;
  };
  std::size_t width = column_width_total > code_offset ? column_width_total - code_offset : 0;
  Margin m(extent, width, text.max_width(sp.line, last));
  auto line_left = [&](std::uint32_t n) {
    std::uint32_t start = text.line_start(n);
    return m.left(text.column(n, static_cast<std::uint32_t>(start + text.line(n).size())));
  };
  // Where the compiler would show more than eight windows of each line
  // (the span's ends lie that far apart), the lines stop there and the marks
  // at that edge: however far apart, the output stays bounded per line.
  std::size_t cap = m.computed_right - m.computed_left > 8 * width ? 8 * width : std::string_view::npos;
  auto show = [&](std::uint32_t n, char bar) { r.source_code(n, window(text, n, m, cap).str(), bar); };
  auto capped = [&](std::size_t col) { return cap != std::string_view::npos && col >= cap ? cap - 1 : col; };
  std::vector<std::uint32_t> lines = shown_lines(text, sp.line, last);
  for (const Annotation* a : inside) {
    auto at = std::lower_bound(lines.begin(), lines.end(), a->span.line);
    if (at == lines.end() || *at != a->span.line) lines.insert(at, a->span.line);
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::uint32_t n = lines[i];
    if (i == 0) {
      show(n, from_indent ? '/' : ' ');
      std::size_t left = line_left(n);
      Cols start{capped(lo > left ? lo - left : 0), 1};
      if (!later.empty()) {
        // Spans after the start too: the whole row laid out as one.
        std::vector<Mark> marks = marks_of(same, left);
        for (Mark& mk : marks_of(later, left)) marks.push_back(mk);
        marks.push_back({start.lo, start.lo + 1, true, {}, 's'});
        r.layout(std::move(marks), true);
      } else if (!same.empty()) {
        SharedRow row = shared_row(same, left);
        r.frame_line(row.cols, row.labels, start, {});
      } else if (!from_indent) {
        r.marks(true, ' ', '_', start);
      }
    } else {
      show(n, '|');
    }
    for (const Annotation* a : inside) {
      if (a->span.line == n && n != last) r.secondary_marks('|', a->cols.from(line_left(n)), a->label);
    }
    if (i + 1 < lines.size()) {
      std::uint32_t next = lines[i + 1];
      if (next - n > 2) r.ellipsis();
      if (next - n == 2) show(n + 1, '|');
    }
  }
  std::size_t left = line_left(last);
  std::size_t end_col = capped(end > left ? end - left : 0);
  if (tail.empty()) return r.marks(true, '|', '_', {end_col, 1}, label);
  std::vector<Mark> marks = marks_of(tail, left);
  marks.push_back({end_col, end_col + 1, true, label, 'e'});
  r.layout(std::move(marks), true);
}

// `help: …` and the lines of the span, then the first of them with the span
// replaced: the compiler's layout of a suggestion it shows as a diff.
// A line of a diff: `sign` and `changed` in `style`, one run when nothing
// stands between them, as the compiler merges them.
std::string diff_line(std::string_view sign, std::string_view before, std::string_view changed,
                      std::string_view after, const char* style) {
  std::string out = before.empty() ? paint(std::string(sign) + std::string(changed), style, true)
                                   : paint(sign, style, true) + std::string(before) +
                                         (changed.empty() ? std::string() : paint(changed, style, true));
  return out + std::string(after);
}

std::string suggestion_diff(const Diagnostic& d, const SourceLines& text, std::uint32_t last, std::size_t w,
                            bool color) {
  // The removed text in red, the inserted in green, as the compiler shows a diff.
  const char* removed = color ? "\x1b[91m" : nullptr;
  const char* added = color ? "\x1b[92m" : nullptr;
  const char* gutter = color ? gutter_style : nullptr;
  std::string bar = std::string(w + 1, ' ') + paint("|", gutter) + "\n";
  std::string out = bar + paint("help", color ? level_style("help") : nullptr) + ": " + d.suggestion + "\n" + bar;
  auto number = [&](std::uint32_t n) {
    std::string num = std::to_string(n);
    return paint(std::string(w - num.size(), ' ') + num, gutter, true);
  };
  for (std::uint32_t n = d.span.line; n <= last; ++n) {
    std::string_view line = text.line(n);
    std::uint32_t start = text.line_start(n);
    std::size_t lo = d.span.lo > start ? std::min<std::size_t>(d.span.lo - start, line.size()) : 0;
    std::size_t hi = d.span.hi > start ? std::min<std::size_t>(d.span.hi - start, line.size()) : 0;
    if (hi < lo) hi = lo;
    out += number(n) + " " + diff_line("- ", line.substr(0, lo), line.substr(lo, hi - lo), line.substr(hi), removed) + "\n";
  }
  std::string_view first = text.line(d.span.line);
  std::string_view end = text.line(last);
  std::uint32_t hi = d.span.hi - text.line_start(last);
  std::string after(hi < end.size() ? end.substr(hi) : std::string_view{});
  out += number(d.span.line) + " " +
         diff_line("+ ", first.substr(0, d.span.lo - text.line_start(d.span.line)), d.replacement, after, added) + "\n";
  return out + bar;
}

}  // namespace

std::string render(const Diagnostic& d, std::string_view file, std::string_view text, bool color) {
  return render(d, file, SourceLines(text), color);
}

std::string render(const Diagnostic& d, std::string_view file, const SourceLines& text, bool color) {
  const SourceSpan& sp = d.span;
  // The line of the span's last character (a span may end just past a line end).
  std::uint32_t last = sp.end_line;
  if (sp.hi > sp.lo && sp.end_col == 1 && last > sp.line) --last;
  // The line-number column is as wide as the last line shown needs.
  std::uint32_t widest_line = last;
  for (const Diagnostic::Secondary& s : d.secondary) widest_line = s.span.line > widest_line ? s.span.line : widest_line;
  std::size_t w = std::to_string(widest_line).size();
  const char* level = color ? level_style(d.level) : nullptr;
  Renderer r(text, w, level);
  // A lint's name is not shown beside the level, an error code is.
  std::string head = paint(d.level + (d.code.empty() || d.lint ? "" : "[" + d.code + "]"), level) +
                     paint(": " + d.message, color ? bold_style : nullptr) + "\n";
  head += std::string(w, ' ') + r.gutter("--> ") + std::string(file) + ":" + std::to_string(sp.line) + ":" +
          std::to_string(sp.col) + "\n";
  head += std::string(w + 1, ' ') + r.gutter("|") + "\n";
  std::string label = d.shown_label();
  auto mark_of = [&](const SourceSpan& s, bool primary, std::string_view with) {
    Cols c = columns(text, s);
    return LineMark{s.line, {c.lo, c.lo + c.count, primary, with}};
  };
  if (last == sp.line) {
    if (d.secondary.empty() && d.also.empty()) {
      single_line(r, text, sp, w + 3, label);
    } else {
      // Every span on one line: each line's marks laid out together.
      std::vector<LineMark> marks{mark_of(sp, true, label)};
      for (const Diagnostic::Primary& a : d.also) marks.push_back(mark_of(a.span, true, a.label));
      for (const Diagnostic::Secondary& s : d.secondary) marks.push_back(mark_of(s.span, false, s.label));
      marked_lines(r, text, std::move(marks), w + 3, false);
    }
  } else {
    // The secondary spans, in source order, by where they are drawn: on
    // lines before the main span's, on its first line before it, on its
    // later lines, or on lines after it.
    std::vector<Annotation> annotations;
    for (const Diagnostic::Secondary& s : d.secondary) annotations.push_back({s.span, columns(text, s.span), s.label});
    std::stable_sort(annotations.begin(), annotations.end(),
                     [](const Annotation& a, const Annotation& b) { return a.span.lo < b.span.lo; });
    std::vector<const Annotation*> before, same, later, inside, tail;
    std::vector<LineMark> after;
    for (const Annotation& a : annotations) {
      if (a.span.line < sp.line) before.push_back(&a);
      if (a.span.line == sp.line) (a.span.hi <= sp.lo ? same : later).push_back(&a);
      if (a.span.line > sp.line && a.span.line < last) inside.push_back(&a);
      if (a.span.line == last) tail.push_back(&a);
      if (a.span.line > last) after.push_back(mark_of(a.span, false, a.label));
    }
    secondary_before(r, before, sp.line, true);
    multi_line(r, text, sp, last, w + 5, label, inside, same, later, tail);
    if (!after.empty()) {
      std::uint32_t next = after.front().line;
      if (next - last == 2) r.source(last + 1, ' ', true);
      if (next - last > 2) r.gap();
      marked_lines(r, text, std::move(after), w + 5, true);
    }
  }
  std::string out = head + r.out;
  if (!d.suggestion.empty() && !d.inline_suggestion) out += suggestion_diff(d, text, last, w, color);
  if (!d.notes.empty()) {
    out += std::string(w + 1, ' ') + r.gutter("|") + "\n";
    for (const std::string& n : d.notes) {
      // "help: …" shows its kind in bold.
      std::size_t colon = n.find(':');
      std::string note = colon == std::string::npos ? n : paint(n.substr(0, colon), color ? bold_style : nullptr) + n.substr(colon);
      // A note over several lines goes on under its first word's end.
      std::string indent = "\n" + std::string(w + 3 + (colon == std::string::npos ? 0 : colon + 2), ' ');
      for (std::size_t at = note.find('\n'); at != std::string::npos; at = note.find('\n', at + indent.size()))
        note.replace(at, 1, indent);
      out += std::string(w + 1, ' ') + r.gutter("= ") + note + "\n";
    }
  }
  out += "\n";
  return out;
}

// rustc's `--error-format=short`: the place, the level and the message, and
// the main span's label after a colon.
std::string render_short(const Diagnostic& d, std::string_view file, bool color) {
  std::string out = std::string(file) + ":" + std::to_string(d.span.line) + ":" + std::to_string(d.span.col) + ": ";
  out += paint(d.level + (d.code.empty() || d.lint ? "" : "[" + d.code + "]"), color ? level_style(d.level) : nullptr);
  out += ": " + d.message;
  if (std::string label = d.shown_label(); !label.empty()) out += ": " + label;
  return out + "\n";
}

}  // namespace quillet::cli
