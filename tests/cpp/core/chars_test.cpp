// The one UTF-8 decoder that the core, the lexer and the renderer share:
// it must accept exactly what Rust's `str` accepts.
#include "base/chars.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quillet::chars::decode;
using quillet::chars::encode;
using quillet::chars::hex_digit;

TEST(Chars, DecodesWhatStrAcceptsAndNothingElse) {
  struct Case {
    std::string bytes;
    char32_t ch;
    unsigned len;  // 0: refused
  };
  const Case cases[] = {
      {"a", 'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE6\x97\xA5", 0x65E5, 3},
      {"\xF0\x9F\x8E\x89", 0x1F389, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xC0\xAF", 0, 0},              // overlong `/`
      {"\xC1\xBF", 0, 0},              // overlong
      {"\xE0\x80\xAF", 0, 0},          // overlong in three bytes
      {"\xF0\x80\x80\xAF", 0, 0},      // overlong in four bytes
      {"\xED\xA0\x80", 0, 0},          // a surrogate
      {"\xF4\x90\x80\x80", 0, 0},      // past U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0},      // no such lead byte
      {"\x80", 0, 0},                  // a continuation byte alone
      {"\xE6\x97", 0, 0},              // truncated at the end
      {"\xE6\x41\xA5", 0, 0},          // broken by ASCII
  };
  for (const Case& c : cases) {
    auto d = decode(c.bytes.data(), c.bytes.size(), 0);
    EXPECT_EQ(d.len, c.len) << c.bytes;
    if (c.len != 0) {
      EXPECT_EQ(d.ch, c.ch) << c.bytes;
      char out[4];
      ASSERT_EQ(encode(d.ch, out), c.len);
      EXPECT_EQ(std::string(out, c.len), c.bytes);
    }
  }
}

TEST(Chars, HexDigits) {
  EXPECT_EQ(hex_digit('0'), 0);
  EXPECT_EQ(hex_digit('9'), 9);
  EXPECT_EQ(hex_digit('a'), 10);
  EXPECT_EQ(hex_digit('F'), 15);
  EXPECT_EQ(hex_digit('g'), -1);
  EXPECT_EQ(hex_digit(static_cast<char>(0xE6)), -1);  // a byte of UTF-8, as a signed char
  EXPECT_EQ(hex_digit(0xFF10), -1);                   // a full-width digit
}

}  // namespace
