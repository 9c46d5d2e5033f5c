/*
 * Checks the two directions between a Rust string literal and its value. `string_literal_value`
 * reads the source text of a literal, quotes and prefix included, and gives the value or nothing;
 * `quote_string` writes a value as a literal. Two tables fix what the reader accepts and refuses,
 * one fixes the writer's exact output, and a last test feeds the writer's output back to the
 * reader. Expected values are raw bytes, so non-ASCII text is spelled out as UTF-8.
 */
#include "syntax/literal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_tokens.h"

namespace quillet {
namespace {

using namespace std::string_literals;

// `value` is optional to match the reader's result, which is empty for a refused literal.
struct ValueCase {
  std::string text;
  std::optional<std::string> value;
};

TEST(StringLiteralValue, ResolvesWhatTheCompilerAccepts) {
  // Values with a NUL inside need the `s` suffix, or the expected string would end at that byte.
  // `"\xbf" "A"` is split because a C++ hex escape takes every hex digit after it, and `A` is one.
  const ValueCase cases[] = {
      {R"("")", ""},
      {R"(" Hello {name}")", " Hello {name}"},
      {R"("a\nb\rc\td")", "a\nb\rc\td"},
      {R"("\\ \' \" '")", "\\ ' \" '"},
      {R"("nul\0end")", "nul\0end"s},
      {R"("\x41\x7f\x00")", "A\x7f\0"s},
      {R"("\x7F")", "\x7f"},
      {R"("\u{41}\u{e9}\u{20AC}\u{1F600}")", "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
      {R"("\u{0_0_4_1}\u{10FFFF}\u{000041}")", "A\xf4\x8f\xbf\xbf" "A"},
      {"\"caf\xc3\xa9 \xe2\x9c\x93\"", "caf\xc3\xa9 \xe2\x9c\x93"},
      {"\"line\none\"", "line\none"},
      {"\"crlf\r\nline\"", "crlf\nline"},
      // Line continuation eats the line break and all white space after it.
      {"\"one \\\n    two\"", "one two"},
      {"\"one \\\n \t\n\r\n  two\"", "one two"},
      {"\"one \\\r\n  two\"", "one two"},
      {"\"end\\\n\"", "end"},
      {R"(r"raw \n {x}")", R"(raw \n {x})"},
      {R"(r"")", ""},
      {R"(r#"with "quotes""#)", R"(with "quotes")"},
      {R"(r###"a "## b"###)", R"(a "## b)"},
      {"r\"raw\r\nline\"", "raw\nline"},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(test::str(string_literal_value(c.text)), c.value) << c.text;
}

TEST(StringLiteralValue, RejectsEverythingElse) {
  const char* cases[] = {
      // other kinds of literal
      R"(b"bytes")", R"(br"bytes")", R"(br#"bytes"#)", R"(c"cstr")", R"(cr"cstr")", R"('c')", R"(b'c')", "42",
      "1.5", "true", "",
      // suffixes
      R"("a"suffix)", R"("a"x)", R"(r"a"suffix)", R"(r#"a"#s)",
      // malformed quoting
      R"(")", R"("abc)", R"("a"b")", R"("a\")", R"(r"abc)", R"(r#"abc")", R"(r#"a"#"#)", R"(r##"a"#)", "r", "r#",
      R"(r#x"a"#)",
      // bad escapes
      R"("\q")", R"("\x80")", R"("\xFF")", R"("\x4")", R"("\x")", R"("\xg0")", R"("\u41")", R"("\u{}")",
      R"("\u{_41}")", R"("\u{1234567}")", R"("\u{110000}")", R"("\u{D800}")", R"("\u{DFFF}")", R"("\u{41")",
      R"("\u{4g}")", R"("\)",
      // a carriage return outside a CRLF line break
      "\"lone\rcr\"", "\"end\r\"", "r\"lone\rcr\"",
      // not UTF-8
      "\"\xff\"", "\"\xc3\"", "\"\xed\xa0\x80\"",
  };
  for (const char* text : cases) EXPECT_EQ(test::str(string_literal_value(text)), std::nullopt) << text;
}

TEST(QuoteString, PrintsLikeDebugOfStr) {
  const std::pair<std::string, std::string> cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"it's", R"("it's")"},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {"nul\0"s, R"("nul\0")"},
      {"\x01\x1b\x1f\x7f", R"("\u{1}\u{1b}\u{1f}\u{7f}")"},
      {"\xc2\x80\xc2\x9f", R"("\u{80}\u{9f}")"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xc2\xa0\""},
      {"{name:?}", R"("{name:?}")"},
  };
  for (const auto& [value, quoted] : cases) EXPECT_EQ(quote_string(value), quoted) << value;
}

TEST(QuoteString, RoundTripsThroughTheLiteralReader) {
  // The carriage return survives because it is written as `\r`; raw in a literal it would be
  // refused.
  const std::string values[] = {"", "a \"quoted\" \\ path", "tab\tnew\nline\r", "ctl \x01\x7f\xc2\x85 end",
                                "nul\0"s, "\xe2\x80\xa8 \xf0\x9f\xa6\x80"};
  for (const std::string& v : values) EXPECT_EQ(test::str(string_literal_value(quote_string(v))), v) << v;
}

}  // namespace
}  // namespace quillet
