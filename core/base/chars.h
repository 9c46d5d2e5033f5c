// Characters of text: UTF-8 decoding and encoding, white space and hex digits. C-level
// code with no header at all, so that the core, the lexer and the tool's
// renderer share one set of validity rules.
#pragma once

namespace quillet::chars {

struct Decoded {
  char32_t ch = 0;
  unsigned len = 0;  // 0: not well-formed UTF-8 here (or the end of the text)
};

// The character at `s[i]`, `i < n`, by the rules of Rust's `str`: no
// overlong form, no surrogate, nothing past U+10FFFF, no truncated sequence.
[[nodiscard]] constexpr Decoded decode(const char* s, unsigned long n, unsigned long i) noexcept {
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  unsigned len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
  if (len == 0 || b0 > 0xF4 || i + len > n) return {};
  char32_t c = b0 & (0x7Fu >> len);
  for (unsigned k = 1; k < len; ++k) {
    auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {};
    c = (c << 6) | (b & 0x3Fu);
  }
  char32_t least = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, len};
}

// As `decode`, but what is not well-formed reads as one byte of U+FFFD, as
// a lossy conversion shows it; the end of the text is still length 0.
[[nodiscard]] constexpr Decoded decode_lossy(const char* s, unsigned long n, unsigned long i) noexcept {
  if (i >= n) return {};
  Decoded d = decode(s, n, i);
  return d.len == 0 ? Decoded{0xFFFD, 1} : d;
}

// Writes `c`, a Unicode scalar value, to `out`; returns its length (1-4).
constexpr unsigned encode(char32_t c, char out[4]) noexcept {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

// The Unicode White_Space property: what Rust's `str::trim` removes and
// `char::is_whitespace` accepts.
[[nodiscard]] constexpr bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The value of a hex digit, or -1.
[[nodiscard]] constexpr int hex_digit(char32_t c) noexcept {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

}  // namespace quillet::chars
