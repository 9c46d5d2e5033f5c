// The source index of the diagnostics: columns, positions and the ranges
// over lines, against plain scans. Rendering itself is checked against the
// compiler's own output by the golden tests.
#include "diagnostic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quillet::cli {
namespace {

// Tabs, wide and zero-width characters, across many stride boundaries.
std::string mixed_text() {
  std::string text;
  for (int line = 0; line < 90; ++line) {
    text += std::string(static_cast<std::size_t>(line % 7) * 3, ' ');
    if (line % 11 == 4) text += "\t";
    for (int k = 0; k < (line * 37) % 300; ++k) text += k % 5 == 0 ? "\u4e2d" : k % 7 == 0 ? "e\u0301" : "x";
    if (line % 13 == 0) text += "   ";  // blank after the indent when the line is empty
    text += "\n";
  }
  return text;
}

TEST(SourceLines, ColumnsAndPositionsAgreeWithAScan) {
  std::string text = mixed_text();
  SourceLines lines(text);
  for (std::uint32_t n = 1; n <= 90; ++n) {
    std::string_view line = lines.line(n);
    std::uint32_t start = lines.line_start(n);
    std::size_t col = 0;
    for (std::size_t i = 0; i < line.size();) {
      std::size_t at = i;
      auto b = static_cast<unsigned char>(line[i]);
      i += b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      std::size_t w = display_width(line.substr(at, i - at));
      ASSERT_EQ(lines.column(n, static_cast<std::uint32_t>(start + at)), col) << n << ":" << at;
      if (w > 0) {
        ASSERT_EQ(lines.position_at(n, col), start + at) << n << ":" << at;
      }
      col += w;
    }
    ASSERT_EQ(lines.column(n, static_cast<std::uint32_t>(start + line.size())), col);
    ASSERT_EQ(lines.position_at(n, col + 5), start + line.size());
  }
}

TEST(SourceLines, RangesOverLinesAgreeWithAScan) {
  std::string text = mixed_text();
  SourceLines lines(text);
  auto indent = [&](std::uint32_t n) -> std::size_t {
    std::string_view l = lines.line(n);
    std::size_t ws = 0;
    for (char c : l) {
      if (c != ' ' && c != '\t') return ws;
      ws += c == '\t' ? 4 : 1;
    }
    return static_cast<std::size_t>(-1);  // blank: no indent of its own
  };
  for (std::uint32_t first = 1; first <= 90; ++first) {
    std::size_t widest = 0;
    std::size_t least = static_cast<std::size_t>(-1);
    for (std::uint32_t last = first; last <= 90; ++last) {
      widest = std::max(widest, display_width(lines.line(last)));
      least = std::min(least, indent(last));
      ASSERT_EQ(lines.max_width(first, last), widest) << first << ".." << last;
      ASSERT_EQ(lines.min_indent(first, last), least == static_cast<std::size_t>(-1) ? 0 : least)
          << first << ".." << last;
    }
  }
}

}  // namespace
}  // namespace quillet::cli

namespace quillet::cli {
namespace {

// Every secondary span is drawn with its label, wherever it falls: each of
// several on lines before the main span's, and each of several before it on
// its own line (one place held one span before, and the others were lost).
TEST(Render, DrawsEverySecondarySpan) {
  std::string text = "let a = 1;\nlet b = 2;\n\nlet c = a + b + d;\n";
  LineIndex index(text);
  auto span = [&](std::string_view word, std::size_t from) {
    auto lo = static_cast<std::uint32_t>(text.find(word, from));
    return index.locate(lo, lo + static_cast<std::uint32_t>(word.size()));
  };
  std::size_t last = text.find("let c");
  Diagnostic d;
  d.message = "cannot find value `d`";
  d.span = span("d", last + 5);
  d.label = "not found";
  d.secondary = {{span("a", 0), "first"}, {span("b", 11), "second"},
                 {span("a", last), "third"}, {span("b", last), "fourth"}};
  std::string out = render(d, "x.rs", text);
  for (std::string_view label : {"first", "second", "third", "fourth", "not found"}) {
    std::size_t at = out.find(label);
    ASSERT_NE(at, std::string::npos) << label << "\n" << out;
    EXPECT_EQ(out.find(label, at + 1), std::string::npos) << label << "\n" << out;
  }
  EXPECT_NE(out.find("4 | let c = a + b + d;\n  |         -   -   ^ not found\n  |         |   |\n"
                     "  |         |   fourth\n  |         third\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace quillet::cli
