// The source index of the diagnostics: columns, positions and the ranges
// over lines, against plain scans. Rendering itself is checked against the
// compiler's own output by the golden tests.
#include "report/diagnostic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace quillet::cli {
namespace {

// Tabs, wide and zero-width characters, across many stride boundaries.
std::string mixed_text() {
  std::string text;
  for (int line = 0; line < 90; ++line) {
    // The indent goes through 0, 3, 6 and so on up to 18 spaces and then starts over, so the
    // smallest indent of a range changes often.
    text += std::string(static_cast<std::size_t>(line % 7) * 3, ' ');
    if (line % 11 == 4) text += "\t";
    // The body has `line * 37 % 300` pieces: 37 when `line` is 1, and 33 when it is 9. A piece is
    // a three-byte character two columns wide, an `e` with a combining accent, or an `x`, so byte
    // offsets and columns drift apart in both directions.
    for (int k = 0; k < (line * 37) % 300; ++k) text += k % 5 == 0 ? "\u4e2d" : k % 7 == 0 ? "e\u0301" : "x";
    if (line % 13 == 0) text += "   ";  // blank after the indent when the line is empty
    text += "\n";
  }
  return text;
}

TEST(SourceLines, ColumnsAndPositionsAgreeWithAScan) {
  std::string text = mixed_text();
  SourceLines lines(text);
  // Lines are numbered from 1, and the text has 90, each ended by a newline.
  for (std::uint32_t n = 1; n <= 90; ++n) {
    std::string_view line = lines.line(n);
    std::uint32_t start = lines.line_start(n);
    // The reference is a running sum of character widths, starting at column 0, with no index
    // involved.
    std::size_t col = 0;
    for (std::size_t i = 0; i < line.size();) {
      std::size_t at = i;
      auto b = static_cast<unsigned char>(line[i]);
      // The first byte of a UTF-8 character gives its length, so `i` must always stand at the
      // start of one. The wide character starts with 0xE4 and takes three bytes; the accent starts
      // with 0xCC and takes two.
      i += b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      std::size_t w = display_width(line.substr(at, i - at));
      // `column` takes a line number and an offset into the whole text, not into the line, hence
      // the added `start`.
      ASSERT_EQ(lines.column(n, static_cast<std::uint32_t>(start + at)), col) << n << ":" << at;
      // A character of no width shares its column with the one after it, and `position_at` can
      // return only one offset for that column. The way back is therefore checked only for
      // characters that take up space.
      if (w > 0) {
        ASSERT_EQ(lines.position_at(n, col), start + at) << n << ":" << at;
      }
      col += w;
    }
    // The offset just past the last character is valid too, and its column is the full width of
    // the line.
    ASSERT_EQ(lines.column(n, static_cast<std::uint32_t>(start + line.size())), col);
    // A column beyond the end is clamped to the end of the same line, before its newline; it does
    // not run on into the next line.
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
    // The largest value can never win the `std::min` below, so a blank line does not pull the
    // smallest indent of its range down.
    return static_cast<std::size_t>(-1);  // blank: no indent of its own
  };
  // Tries all 4095 pairs with `first` no greater than `last`. The widest line and the least indent
  // are carried along as `last` grows, so the reference needs no rescan for each pair.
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
  // Each label must appear exactly once. This works because none of them occurs in the source or
  // in the message, which has "not find" but not "not found".
  for (std::string_view label : {"first", "second", "third", "fourth", "not found"}) {
    std::size_t at = out.find(label);
    ASSERT_NE(at, std::string::npos) << label << "\n" << out;
    EXPECT_EQ(out.find(label, at + 1), std::string::npos) << label << "\n" << out;
  }
  // The rightmost label stays on the line of the markers. The others hang below on bars, the one
  // further right first, so that no label is written across a bar still going down: `fourth` under
  // `b`, then `third` under `a`.
  EXPECT_NE(out.find("4 | let c = a + b + d;\n  |         -   -   ^ not found\n  |         |   |\n"
                     "  |         |   fourth\n  |         third\n"),
            std::string::npos)
      << out;
}

}  // namespace
}  // namespace quillet::cli

namespace quillet::cli {
namespace {

// Several spans, each with its label or none, laid out as rustc lays them:
// the snippets are rustc's own output for the errors named (the main span
// and its label first, then the others in the order rustc gives them).
struct Labelled {
  // The anchor tells repeated texts apart: `&mut v` can occur twice in one source, and `let r` or
  // `let s` says which is meant. The span may lie inside the anchor, as with `g` in `fn g`.
  std::string_view from;  // the text the span is found after, or starts
  std::string_view span;  // the span's text
  std::string_view label;
};

struct LayoutCase {
  const char* name;
  std::string_view source;
  Labelled main;
  std::vector<Labelled> secondary;
  // Compared as a whole, so spaces, the gutter and the blank line at the end all count.
  std::string_view rendered;
};

TEST(Render, LaysOutSeveralLabelsAsRustc) {
  const LayoutCase cases[] = {
      {"E0369: labels either side of an unlabelled main span",
       "fn main() {\n    let x = \"a\" + 1;\n}\n",
       {"let x", "+", ""},
       {{"let x", "\"a\"", "&str"}, {"let x", "1", "{integer}"}},
       "error: e\n --> x.rs:2:17\n  |\n2 |     let x = \"a\" + 1;\n  |             --- ^ - {integer}\n"
       "  |             |\n  |             &str\n\n"},
      {"E0061: one label after the main span",
       "fn main() {\n    let y: u8 = f(1, 2, 3);\n}\n",
       {"let y", "f", ""},
       {{"let y", "3", "unexpected argument #3 of type `{integer}`"}},
       "error: e\n --> x.rs:2:17\n  |\n2 |     let y: u8 = f(1, 2, 3);\n"
       "  |                 ^       - unexpected argument #3 of type `{integer}`\n\n"},
      {"E0308: a label before the main one's",
       "fn main() {\n    let x: u8 = \"s\";\n}\n",
       {"let x", "\"s\"", "expected `u8`, found `&str`"},
       {{"let x", "u8", "expected due to this"}},
       "error: e\n --> x.rs:2:17\n  |\n2 |     let x: u8 = \"s\";\n  |            --   ^^^ expected `u8`, found `&str`\n"
       "  |            |\n  |            expected due to this\n\n"},
      {"E0308: two unlabelled spans",
       "fn g(x: u8) -> u8 { x }\n",
       {"fn g", "g", ""},
       {{"fn g", "x: u8", ""}},
       "error: e\n --> x.rs:1:4\n  |\n1 | fn g(x: u8) -> u8 { x }\n  |    ^ -----\n\n"},
      {"E0308: three labels on one line, the main one last",
       "fn main() {\n    match 1u8 { 1 => \"a\", _ => 2 };\n}\n",
       {"match", "2", "expected `&str`, found integer"},
       {{"match", "match 1u8", "`match` arms have incompatible types"},
        {"match", "\"a\"", "this is found to be of type `&str`"}},
       "error: e\n --> x.rs:2:32\n  |\n2 |     match 1u8 { 1 => \"a\", _ => 2 };\n"
       "  |     ---------        ---       ^ expected `&str`, found integer\n"
       "  |     |                |\n"
       "  |     |                this is found to be of type `&str`\n"
       "  |     `match` arms have incompatible types\n\n"},
      {"E0499: three labels on one line, the main one between",
       "fn main() {\n    let mut w = vec![1]; let a = &mut w; let b = &mut w; a.push(1);\n}\n",
       {"let b", "&mut w", "second mutable borrow occurs here"},
       {{"let a", "&mut w", "first mutable borrow occurs here"}, {"a.push", "a", "first borrow later used here"}},
       "error: e\n --> x.rs:2:50\n  |\n2 |     let mut w = vec![1]; let a = &mut w; let b = &mut w; a.push(1);\n"
       "  |                                  ------          ^^^^^^  - first borrow later used here\n"
       "  |                                  |               |\n"
       "  |                                  |               second mutable borrow occurs here\n"
       "  |                                  first mutable borrow occurs here\n\n"},
      {"E0499: three labels on three lines, a gap before the main one",
       "fn main() {\n    let mut v = vec![1];\n    let r = &mut v;\n\n\n    let s = &mut v;\n    r.push(1);\n}\n",
       {"let s", "&mut v", "second mutable borrow occurs here"},
       {{"let r", "&mut v", "first mutable borrow occurs here"}, {"r.push", "r", "first borrow later used here"}},
       "error: e\n --> x.rs:6:13\n  |\n3 |     let r = &mut v;\n  |             ------ first mutable borrow occurs here\n"
       "...\n6 |     let s = &mut v;\n  |             ^^^^^^ second mutable borrow occurs here\n"
       "7 |     r.push(1);\n  |     - first borrow later used here\n\n"},
      {"E0499: the last label on line 10, the gutter two wide",
       "fn main() {\n\n\n\n\n\n\n    let c = &mut q;\n    let d = &mut q;\n    c.push(1);\n}\n",
       {"let d", "&mut q", "second mutable borrow occurs here"},
       {{"let c", "&mut q", "first mutable borrow occurs here"}, {"c.push", "c", "first borrow later used here"}},
       "error: e\n  --> x.rs:9:13\n   |\n 8 |     let c = &mut q;\n   |             ------ first mutable borrow occurs here\n"
       " 9 |     let d = &mut q;\n   |             ^^^^^^ second mutable borrow occurs here\n"
       "10 |     c.push(1);\n   |     - first borrow later used here\n\n"},
      {"E0499: a main span over lines, a label before it and one after",
       "fn main() {\n    let mut v = vec![1];\n    let r = &mut v;\n    let s = &mut (\n        v\n    );\n"
       "    let t = 1;\n    r.push(1);\n}\n",
       {"let s", "&mut (\n        v\n    )", "second mutable borrow occurs here"},
       {{"let r", "&mut v", "first mutable borrow occurs here"}, {"r.push", "r", "first borrow later used here"}},
       "error: e\n --> x.rs:4:13\n  |\n3 |       let r = &mut v;\n  |               ------ first mutable borrow occurs here\n"
       "4 |       let s = &mut (\n  |  _____________^\n5 | |         v\n6 | |     );\n"
       "  | |_____^ second mutable borrow occurs here\n7 |       let t = 1;\n8 |       r.push(1);\n"
       "  |       - first borrow later used here\n\n"},
      {"E0499: a label on the first line of a main span over lines, before it",
       "fn main() {\n    let mut v = vec![1];\n    let r = &mut v; let s = &mut (\n        v\n    );\n"
       "    r.push(1);\n}\n",
       {"let s", "&mut (\n        v\n    )", "second mutable borrow occurs here"},
       {{"let r", "&mut v", "first mutable borrow occurs here"}, {"r.push", "r", "first borrow later used here"}},
       "error: e\n --> x.rs:3:29\n  |\n3 |       let r = &mut v; let s = &mut (\n"
       "  |  _____________------__________^\n  | |             |\n  | |             first mutable borrow occurs here\n"
       "4 | |         v\n5 | |     );\n  | |_____^ second mutable borrow occurs here\n6 |       r.push(1);\n"
       "  |       - first borrow later used here\n\n"},
      {"E0499: a label on the last line of a main span over lines",
       "fn main() {\n    let mut v = vec![1];\n    let r = &mut v;\n    let s = &mut (\n        v\n    ); r.push(1);\n}\n",
       {"let s", "&mut (\n        v\n    )", "second mutable borrow occurs here"},
       {{"let r", "&mut v", "first mutable borrow occurs here"}, {"r.push", "r", "first borrow later used here"}},
       "error: e\n --> x.rs:4:13\n  |\n3 |       let r = &mut v;\n  |               ------ first mutable borrow occurs here\n"
       "4 |       let s = &mut (\n  |  _____________^\n5 | |         v\n6 | |     ); r.push(1);\n"
       "  | |     ^  - first borrow later used here\n  | |_____|\n  |       second mutable borrow occurs here\n\n"},
  };
  for (const LayoutCase& c : cases) {
    std::string text(c.source);
    LineIndex index(text);
    auto span = [&](const Labelled& l) {
      // The anchor is searched from the start of the text and the span from the anchor onwards. A
      // new case must therefore use an anchor whose first occurrence is the intended one, and a
      // span text that really follows it.
      std::size_t line = text.find(l.from);
      auto lo = static_cast<std::uint32_t>(text.find(l.span, line));
      // The length is in bytes and may include newlines, which is how a span such as `&mut (` down
      // to its closing bracket is given.
      return index.locate(lo, lo + static_cast<std::uint32_t>(l.span.size()));
    };
    Diagnostic d;
    d.message = "e";
    d.span = span(c.main);
    d.label = c.main.label;
    for (const Labelled& s : c.secondary) d.secondary.push_back({span(s), std::string(s.label)});
    // EXPECT lets the remaining cases run after a mismatch, and the case's name tells which layout
    // differed.
    EXPECT_EQ(render(d, "x.rs", text), c.rendered) << c.name;
  }
}

}  // namespace
}  // namespace quillet::cli

namespace quillet::cli {
namespace {

// Whatever the spans, on one line or several, before, inside or after the
// main one, with labels or without: each label is drawn, once.
TEST(Render, EveryLabelOfRandomSpansIsDrawn) {
  // The words in the text are chosen so that no label occurs in the source; otherwise the search
  // in the output would count source lines as labels.
  std::string text;
  for (int line = 0; line < 12; ++line) {
    text += std::string(static_cast<std::size_t>(line % 4) * 2, ' ') + "let value_" + std::to_string(line) +
            " = other(" + std::to_string(line * 7) + ");\n";
  }
  LineIndex index(text);
  // A fixed seed makes all runs go through the same rounds, so the round number in a failure
  // message is enough to find the input again.
  std::uint32_t seed = 12345;
  auto next = [&](std::uint32_t n) {
    // A linear congruential step that relies on unsigned arithmetic wrapping around. The shift on
    // the next line drops the low bits, which repeat quickly in such a generator: the lowest
    // merely alternates, and `next(2)` would do the same.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  // Stops short of the final newline, so a newline can be found at or after any position returned.
  auto position = [&] { return static_cast<std::uint32_t>(next(static_cast<std::uint32_t>(text.size() - 1))); };
  for (int round = 0; round < 3000; ++round) {
    std::uint32_t a = position(), b = position();
    if (a > b) std::swap(a, b);
    // Two rounds in three shorten the main span to between one and six bytes. The others keep both
    // random ends and so mostly cover several lines, or are empty if the two positions are equal.
    if (next(3) != 0) b = std::min<std::uint32_t>(a + 1 + next(6), static_cast<std::uint32_t>(text.size() - 1));
    Diagnostic d;
    d.message = "m";
    d.span = index.locate(a, b);
    d.label = next(2) ? "main label" : "";
    std::size_t count = next(5);
    for (std::size_t k = 0; k < count; ++k) {
      std::uint32_t lo = position();
      std::uint32_t hi = lo + 1 + next(4);
      // A secondary span lies on one line.
      std::size_t eol = text.find('\n', lo);
      // A span that starts on a newline would be empty once cut at the end of its line, so it is
      // left out, and a round may have fewer than `count` secondary spans.
      if (text[lo] == '\n') continue;
      // Cutting at the newline keeps the span on one line. `eol` is always a real offset here,
      // because the text ends with a newline that `lo` cannot pass.
      hi = std::min<std::uint32_t>(hi, static_cast<std::uint32_t>(eol));
      // `k` is a single digit, so no label is the beginning of another, and "main label" contains
      // none of them. Without that, the check for a second occurrence below could fail on a
      // correct drawing.
      d.secondary.push_back({index.locate(lo, hi), next(3) ? "label" + std::to_string(k) : ""});
    }
    std::string out = render(d, "x.rs", text);
    for (const Diagnostic::Secondary& s : d.secondary) {
      if (s.label.empty()) continue;
      std::size_t at = out.find(s.label);
      ASSERT_NE(at, std::string::npos) << s.label << " in round " << round << "\n" << out;
      EXPECT_EQ(out.find(s.label, at + 1), std::string::npos) << s.label << " in round " << round << "\n" << out;
    }
    if (!d.label.empty()) {
      EXPECT_NE(out.find("main label"), std::string::npos) << round << "\n" << out;
    }
  }
}

}  // namespace
}  // namespace quillet::cli
