// Diagnostics in the compiler's own layout: the message, ` --> file:line:col`
// and the source lines with carets under the span (or the `/ | |_^` frame of
// a span over several lines), then `= help:` and `= note:` lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lexer/lex.h"

namespace quillet::cli {

// A definition in another file: the source it lies in and its span there.
struct DefSite {
  std::string file;      // as rustc names it
  std::string original;  // the file as read
  std::string text;      // normalised, as the span counts
  SourceSpan span;
};

// The macro a diagnostic's main span comes from, as rustc's JSON gives it.
struct Expansion {
  SourceSpan call;            // where it was called: the derive's path
  std::string name;           // e.g. "#[derive(Display)]"
  const DefSite* def = nullptr;  // where it is defined, when known
};

struct Diagnostic {
  std::string level = "error";
  std::string code;     // e.g. "E0765", or empty
  bool lint = false;    // `code` names a lint: rustc gives it in JSON only
  std::string message;
  SourceSpan span;
  std::string label;  // written after the carets, e.g. "not found in this scope"
  // A span on one line with its own label, drawn with `-` under it: the
  // derive a macro-made error comes from ("in this derive macro expansion").
  // It lies before the main span or inside a main span over several lines.
  struct Secondary {
    SourceSpan span;
    std::string label;
    bool backtrace = false;  // the derive's place from the macro backtrace, not a span of the error
  };
  std::vector<Secondary> secondary;
  std::vector<std::string> notes;  // "help: …", "note: …"
  std::optional<Expansion> expansion;  // shown in JSON only; the renderer draws the backtrace from `secondary`
  // A help that replaces the whole span with `replacement`, shown as a diff.
  std::string suggestion;   // its message, or empty
  std::string replacement;
};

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
  // Range minimum of per-line values: a sparse table over blocks of lines.
  class RangeMin {
   public:
    void build(std::vector<std::uint32_t> values);
    [[nodiscard]] std::uint32_t query(std::uint32_t first, std::uint32_t last) const;
    [[nodiscard]] bool built() const { return !values_.empty(); }

   private:
    static constexpr std::uint32_t block = 16;
    std::vector<std::uint32_t> values_;
    std::vector<std::vector<std::uint32_t>> levels_;  // level k: minimum of 2^k blocks
  };
  void build_tables() const;

  [[nodiscard]] std::size_t width_before(std::uint32_t pos) const;
  std::string_view text_;
  LineIndex index_;
  std::vector<std::uint32_t> widths_;  // display width before each multiple of the stride
  mutable RangeMin narrowest_;         // of the negated line widths, 1-based lines
  mutable RangeMin indents_;           // of the leading white space, blank lines at the maximum
};

// `color` adds the compiler's terminal colours.
[[nodiscard]] std::string render(const Diagnostic& d, std::string_view file, const SourceLines& lines,
                                 bool color = false);
// One diagnostic of `text`; indexes the text each time.
[[nodiscard]] std::string render(const Diagnostic& d, std::string_view file, std::string_view text,
                                 bool color = false);

// Columns that the compiler gives the text when it shows it: a tab is four,
// wide East Asian characters and emoji two, combining marks none.
[[nodiscard]] std::size_t display_width(std::string_view text);

}  // namespace quillet::cli
