// The Rust lexer of quillet-expand: what it makes of each lexical form, the
// inputs it must refuse, and that no input can make it misbehave. Whether it
// agrees with the compiler token for token is checked against rustc itself
// (tests/agreement); these tables pin the forms down and run under the
// sanitizers.
#include "lexer/lex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read/derives.h"

namespace quillet {
namespace {

// Tokens as text: separated by spaces, except after a joint punct, with
// groups shown by their delimiters.
std::string render(const LexedSource& lx) {
  TokenStream ts = to_token_stream(lx);
  std::string out;
  std::vector<std::pair<std::uint32_t, char>> ends;
  bool glue = false;
  auto put = [&](const std::string& s) {
    if (!out.empty() && !glue) out += ' ';
    out += s;
    glue = false;
  };
  for (std::uint32_t i = 0; i <= ts.size(); ++i) {
    while (!ends.empty() && ends.back().first == i) {
      put(std::string(1, ends.back().second));
      ends.pop_back();
    }
    if (i == ts.size()) break;
    const Token& t = ts[TokenIndex(i)];
    switch (t.kind) {
      case Kind::ident: put((t.raw ? "r#" : "") + std::string(t.text)); break;
      case Kind::literal: put(std::string(t.text)); break;
      case Kind::punct:
        put(std::string(1, t.ch));
        glue = t.spacing == Spacing::joint;
        break;
      case Kind::group:
        put(t.delim == Delim::paren ? "(" : t.delim == Delim::bracket ? "[" : "{");
        ends.emplace_back(i + 1 + t.len, t.delim == Delim::paren ? ')' : t.delim == Delim::bracket ? ']' : '}');
        break;
    }
  }
  return out;
}

struct Case {
  const char* source;
  const char* tokens;
};

TEST(Lex, Forms) {
  const Case cases[] = {
      // punctuation: joint only before another punct, with nothing between
      {"a::b x->y a+ =b a+/**/=b", "a :: b x -> y a + = b a + = b"},
      {"(+) +(x) x+ 'a &'a <'a>", "( + ) + ( x ) x + 'a & 'a < 'a >"},
      {"#[a] #![b] $x ..= ...", "# [ a ] #! [ b ] $ x ..= ..."},
      // lifetimes and labels against chars
      {"'a 'r#b 'static '_ 'a' '\\n' '\\'' '\\u{1F600}' b'x' 'é'",
       "'a 'r#b 'static '_ 'a' '\\n' '\\'' '\\u{1F600}' b'x' 'é'"},
      {"'outer: loop { break 'outer; }", "'outer : loop { break 'outer ; }"},
      // identifiers
      {"r#type _ _x café ℕ x1", "r#type _ _x café ℕ x1"},
      // numbers, and where the compiler stops a number before `.`
      {"1. 1..2 1.0f32 0x_ff 1e10 1E-5 2.5e+3f64 1u8 1_000_i64", "1. 1 .. 2 1.0f32 0x_ff 1e10 1E-5 2.5e+3f64 1u8 1_000_i64"},
      {"1.foo x.0.1 1._x 0b1010 0o17 0xABCDEFu64", "1 . foo x . 0.1 1 . _x 0b1010 0o17 0xABCDEFu64"},
      // strings of every kind, suffixes included
      {R"("a\"b" r"x" r#"a"b"# r##"a"#"## b"x" br"y" c"z" cr#"w"# "s"suffix)",
       R"("a\"b" r"x" r#"a"b"# r##"a"#"## b"x" br"y" c"z" cr#"w"# "s"suffix)"},
      {"r###\"a\"####", "r###\"a\"### #"},
      // doc comments, as the compiler hands them over
      {"/// Hello {name}\nstruct", R"(# [ doc = " Hello {name}" ] struct)"},
      {"///it's \"q\"\ttab\\", R"(# [ doc = "it\'s \"q\"\ttab\\" ] )"},
      {"//! inner\n/*! block */", R"(# ! [ doc = " inner" ] # ! [ doc = " block " ])"},
      {"/** a\n * b */", R"(# [ doc = " a\n * b " ])"},
      {"//// plain\n/***/ /**/ /*** plain */ /* /* nested */ */ x", "x"},
      {"/** outer /* nested */ still */", R"(# [ doc = " outer /* nested */ still " ])"},
      {"+/// d", R"(+ # [ doc = " d" ])"},
      {"///\u200b\u0301e\u00a0", R"(# [ doc = "\u{200b}\u{301}e\u{a0}" ])"},
      // start of file
      {"#!/usr/bin/env run\nx", "x"},
      {"#![allow(x)]", "#! [ allow ( x ) ]"},
      {"#! // comment\n [a]", "#! [ a ]"},
      {"\xEF\xBB\xBFx", "x"},
      {"\"a\r\nb\"\r\nc", "\"a\nb\" c"},
      // Unicode white space
      {"a\u2028b\u0085c\u200ed", "a b c d"},
  };
  for (const Case& c : cases) {
    LexedSource lx = lex(c.source);
    EXPECT_TRUE(lx.errors.empty()) << c.source << ": " << (lx.errors.empty() ? "" : lx.errors[0].message);
    std::string got = render(lx);
    while (!got.empty() && got.back() == ' ') got.pop_back();
    std::string want = c.tokens;
    while (!want.empty() && want.back() == ' ') want.pop_back();
    EXPECT_EQ(got, want) << c.source;
  }
}

TEST(Lex, Spans) {
  LexedSource lx = lex("\xEF\xBB\xBF" "é x\r\n  (y\r\n)");
  LineIndex lines(lx.text);
  ASSERT_EQ(lx.tokens.size(), 4u);
  SourceSpan x = lines.span_of(lx, Span(1));
  EXPECT_EQ(x.lo, 3u);  // after the mark, in bytes
  EXPECT_EQ(x.line, 1u);
  EXPECT_EQ(x.col, 3u);  // in characters
  SourceSpan group = lines.span_of(lx, Span(2));
  EXPECT_EQ(group.line, 2u);
  EXPECT_EQ(group.col, 3u);
  EXPECT_EQ(group.end_line, 3u);
  EXPECT_EQ(group.end_col, 2u);
  EXPECT_EQ(lx.tokens[2].len, 1u);
  // A lifetime's two tokens and a doc comment's six share one range.
  LexedSource lt = lex("'ab /// d");
  EXPECT_EQ(lt.tokens[0].hi, 3u);
  EXPECT_EQ(lt.tokens[1].lo, 0u);
  for (std::size_t i = 2; i < lt.tokens.size(); ++i) EXPECT_EQ(lt.tokens[i].lo, 4u);
}

TEST(Lex, Editions) {
  EXPECT_EQ(render(lex("foo#bar x\"s\" 'r#a", {2015})), "foo # bar x \"s\" 'r # a");
  EXPECT_EQ(render(lex("'r#a", {2021})), "'r#a");
}

struct Failure {
  const char* source;
  const char* message;
  std::uint32_t col;
};

TEST(Lex, Refuses) {
  const Failure cases[] = {
      {"x \"abc", "unterminated double quote string", 3},
      {"b\"abc", "unterminated double quote byte string", 1},
      {"/* a /* b */", "unterminated block comment", 1},
      {"/** a", "unterminated block doc-comment", 1},
      {"'\\n", "unterminated character literal", 1},
      {"b'x", "unterminated byte constant", 1},
      {"r#\"a\"", "unterminated raw string", 1},
      {"r##x", "found invalid character; only `#` is allowed in raw string delimitation: x", 1},
      {"a )", "unexpected closing delimiter: `)`", 3},
      {"( ]", "mismatched closing delimiter: `]`", 3},
      {"[( ]", "mismatched closing delimiter: `]`", 4},
      {"( x", "this file contains an unclosed delimiter", 4},
      {"x \\", "unknown start of token: \\", 3},
      {"€", "unknown start of token: \\u{20ac}", 1},
      {"0x", "no valid digits found for number", 1},
      {"0b12", "invalid digit for a base 2 literal", 4},
      {"1e", "expected at least one digit in exponent", 1},
      {"0x1.5", "hexadecimal float literal is not supported", 1},
      {"'ab'", "character literal may only contain one codepoint", 1},
      {"''", "empty character literal", 1},
      {"'\n'", "character constant must be escaped: `\\n`", 2},
      {"\"a\\qb\"", "unknown character escape: `q`", 4},
      {"\"\\x80\"", "out of range hex escape", 2},
      {"\"\\xZ0\"", "invalid character in numeric character escape: `Z`", 4},
      {"b\"\\u{41}\"", "unicode escape in byte string", 3},
      {"b\"é\"", "non-ASCII character in byte string literal", 3},
      {"br\"é\"", "non-ASCII character in raw byte string literal", 4},
      {"c\"a\\0\"", "null characters in C string literals are not supported", 4},
      {"\"\\u{D800}\"", "invalid unicode character escape", 2},
      {"\"\\u{1234567}\"", "overlong unicode escape", 2},
      {"\"\\u{_1}\"", "invalid start of unicode escape: `_`", 5},
      {"\"\\u{}\"", "empty unicode escape", 2},
      {"\"\\u41\"", "incorrect unicode escape sequence", 2},
      {"r#_ r#self", "`_` cannot be a raw identifier", 1},
      {"foo\"x\"", "prefix `foo` is unknown", 1},
      {"'1a", "lifetimes cannot start with a number", 1},
      {"/// a\rb", "bare CR not allowed in doc-comment", 6},
      {"\"a\rb\"", "bare CR not allowed in string, use `\\r` instead", 3},
      {"x\xff", "stream did not contain valid UTF-8", 2},
      {"\xed\xa0\x80", "stream did not contain valid UTF-8", 1},
  };
  for (const Failure& c : cases) {
    LexedSource lx = lex(c.source);
    ASSERT_FALSE(lx.errors.empty()) << c.source;
    EXPECT_EQ(lx.errors[0].message, c.message) << c.source;
    EXPECT_EQ(lx.errors[0].span.col, c.col) << c.source;
  }
}

// Which errors the compiler reports, in its order: a closer that fits no
// open group ends the innermost one, and a closer with no group open ends
// the lexing, when it is the only delimiter error reported. A run of one
// unknown character is one error.
TEST(Lex, ErrorsAsTheCompilerReportsThem) {
  struct Row {
    std::string_view source;
    std::vector<std::string> errors;  // "line:col message (note)"
  };
  const Row rows[] = {
      {"( ] ( ]", {"1:3 mismatched closing delimiter: `]`", "1:7 mismatched closing delimiter: `]`"}},
      {"( ] ( ] ]", {"1:9 unexpected closing delimiter: `]`"}},
      {"((( ]]] ] €", {"1:9 unexpected closing delimiter: `]`"}},
      {"( ] €", {"1:5 unknown start of token: \\u{20ac}", "1:3 mismatched closing delimiter: `]`"}},
      {"((\n]", {"2:1 mismatched closing delimiter: `]`", "2:2 this file contains an unclosed delimiter"}},
      {"{ ( ] }", {"1:5 mismatched closing delimiter: `]`"}},
      {"{ ( }", {"1:5 mismatched closing delimiter: `}`"}},
      {"€€€ x €", {"1:1 unknown start of token: \\u{20ac} (note: character appears 2 more times)",
                   "1:7 unknown start of token: \\u{20ac}"}},
      {"\\\\", {"1:1 unknown start of token: \\ (note: character appears once more)"}},
  };
  for (const Row& row : rows) {
    std::vector<std::string> got;
    for (const LexError& e : lex(row.source).errors) {
      got.push_back(std::to_string(e.span.line) + ":" + std::to_string(e.span.col) + " " + e.message +
                    (e.note.empty() ? "" : " (" + e.note + ")"));
    }
    EXPECT_EQ(got, row.errors) << row.source;
  }
}

// Every prefix of a text full of unfinished forms: the lexer must neither
// read out of bounds (the sanitizers watch) nor leave a group malformed.
TEST(Lex, AnyPrefixIsSafe) {
  const std::string text =
      "#!x\n/*! a /* b */ */ r##\"c\"# \"d\\\n\\u{1F6_00}\" 'e' 'f b'\\x7f' br#\"g\"# cr\"h\" 0x_1.e+ "
      "1.5e-3f32 r#i 'r#j ///k\n([{ é\u2028 }]) /** l */ c'm' \xF0\x9F\xA6\x80";
  for (std::size_t n = 0; n <= text.size(); ++n) {
    LexedSource lx = lex(std::string_view(text).substr(0, n));
    auto size = static_cast<std::uint32_t>(lx.tokens.size());
    for (std::uint32_t i = 0; i < size; ++i) {
      const LexToken& t = lx.tokens[i];
      ASSERT_LE(t.lo, t.hi);
      ASSERT_LE(t.hi, lx.text.size());
      if (t.kind == Kind::group) {
        ASSERT_LE(i + 1 + t.len, size);
      }
    }
    (void)to_token_stream(lx);
    (void)cli::find_derives(lx);
  }
}

TEST(Lex, DeepNestingNeedsNoStack) {
  constexpr int depth = 200000;
  std::string text = "#[derive(Display)] struct S " + std::string(depth, '(') + std::string(depth, ')') + ";";
  LexedSource lx = lex(text);
  EXPECT_TRUE(lx.errors.empty());
  EXPECT_EQ(lx.tokens[7].len, static_cast<std::uint32_t>(depth - 1));
  EXPECT_EQ(cli::find_derives(lx).size(), 1u);
}

TEST(Lex, UnicodeClasses) {
  EXPECT_TRUE(is_xid_start(U'é'));
  EXPECT_FALSE(is_xid_start(U'_'));
  EXPECT_FALSE(is_xid_start(U'1'));
  EXPECT_TRUE(is_xid_continue(U'\u0301'));
  EXPECT_FALSE(is_xid_continue(U'€'));
  EXPECT_TRUE(is_pattern_white_space(U'\u200f'));
  EXPECT_FALSE(is_pattern_white_space(U'\u00a0'));
  // Identifiers in normal form C, as the compiler compares them; lifetimes
  // as written.
  EXPECT_EQ(nfc_normalize("cafe\u0301"), "caf\u00e9");
  EXPECT_EQ(nfc_normalize("\u1100\u1161\u11a8"), "\uac01");             // Hangul, composed by rule
  EXPECT_EQ(nfc_normalize("\u1e0b\u0323"), "\u1e0d\u0307");             // marks reordered first
  EXPECT_EQ(nfc_normalize("\u0958"), "\u0915\u093c");                    // excluded from composition
  EXPECT_EQ(nfc_normalize("a\u0301\u0301"), "\u00e1\u0301");            // the second is blocked
  // A long run out of order: every class-220 mark moves before every 230,
  // stably, and the first 230 still composes past the 220s.
  std::string marks = "a";
  std::string want = "\u00e1";
  for (int i = 0; i < 1000; ++i) marks += "\u0301\u0316";
  for (int i = 0; i < 1000; ++i) want += "\u0316";
  for (int i = 0; i < 999; ++i) want += "\u0301";
  EXPECT_EQ(nfc_normalize(marks), want);
  EXPECT_EQ(render(lex("cafe\u0301 r#cafe\u0301 'cafe\u0301")), "caf\u00e9 r#caf\u00e9 'cafe\u0301");
  using namespace std::string_view_literals;
  EXPECT_EQ(escape_debug("a\"\\'\n\t\r\0b"sv), "a\\\"\\\\\\'\\n\\t\\r\\0b");
}

}  // namespace
}  // namespace quillet
