// Literal values. The compiler hands doc comments and `quillet` messages to us
// as literal source text, so every escape has to be resolved here exactly as
// the compiler's own lexer does; anything it would reject gives no value.
#include "syntax/literal.h"

#include <cstdint>

#include "base/chars.h"

namespace quillet {
namespace literal_detail {

// Length of the well-formed UTF-8 sequence at `s[i]`, or 0.
[[nodiscard]] std::size_t utf8_length(Str s, std::size_t i) { return chars::decode(s.data(), s.size(), i).len; }

[[nodiscard]] bool valid_utf8(Str s) {
  for (std::size_t i = 0; i < s.size();) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {  // the common case, without a call
      ++i;
      continue;
    }
    std::size_t n = utf8_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void append_utf8(TextBuf& out, std::uint32_t c) {
  char bytes[4];
  out.append(Str(bytes, chars::encode(c, bytes)));
}

// `\u{…}` with `text[i]` on its backslash: one to six hex digits, underscores
// allowed after the first, naming a Unicode scalar value. Advances `i` past `}`.
[[nodiscard]] bool unicode_escape(Str text, std::size_t& i, TextBuf& out) {
  std::size_t k = i + 2;
  if (k >= text.size() || text[k] != '{') return false;
  ++k;
  if (k >= text.size() || chars::hex_digit(text[k]) < 0) return false;
  std::uint32_t value = 0;
  int digits = 0;
  for (; k < text.size() && text[k] != '}'; ++k) {
    if (text[k] == '_') continue;
    int d = chars::hex_digit(text[k]);
    if (d < 0 || ++digits > 6) return false;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  if (k >= text.size()) return false;
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
  append_utf8(out, value);
  i = k + 1;
  return true;
}

// The escape at `text[i]` (a backslash). Advances `i` past it.
[[nodiscard]] bool escape(Str text, std::size_t& i, TextBuf& out) {
  if (i + 1 >= text.size()) return false;
  char e = text[i + 1];
  char simple = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == '0' ? '\0' : 0;
  if (simple != 0 || e == '0') {
    out.push_back(simple);
    i += 2;
    return true;
  }
  if (e == '\\' || e == '\'' || e == '"') {
    out.push_back(e);
    i += 2;
    return true;
  }
  if (e == 'x') {
    if (i + 3 >= text.size()) return false;
    int hi = chars::hex_digit(text[i + 2]);
    int lo = chars::hex_digit(text[i + 3]);
    if (hi < 0 || hi > 7 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 4;
    return true;
  }
  if (e == 'u') return unicode_escape(text, i, out);
  bool crlf = e == '\r' && i + 2 < text.size() && text[i + 2] == '\n';
  if (e == '\n' || crlf) {
    // Line continuation: the line break and the indentation after it vanish.
    i += crlf ? 3 : 2;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    return true;
  }
  return false;
}

// A carriage return is only allowed as half of a CRLF line break, which the
// compiler reads as a plain line feed.
[[nodiscard]] bool line_break(Str text, std::size_t& i, TextBuf& out) {
  if (i + 1 >= text.size() || text[i + 1] != '\n') return false;
  out.push_back('\n');
  i += 2;
  return true;
}

[[nodiscard]] Opt<Str> cooked(Str text) {
  TextBuf out;
  out.reserve(text.size());
  std::size_t i = 1;
  while (i < text.size()) {
    // Copy the run up to the next character that needs a look.
    std::size_t stop = i;
    while (stop < text.size() && text[stop] != '"' && text[stop] != '\\' && text[stop] != '\r') ++stop;
    if (stop == text.size()) break;
    out.append(text.substr(i, stop - i));
    i = stop;
    char c = text[i];
    if (c == '"') {
      if (i + 1 != text.size()) return Opt<Str>{};  // a suffix
      return out.str();
    }
    if (c == '\\') {
      if (!escape(text, i, out)) return Opt<Str>{};
    } else if (!line_break(text, i, out)) {
      return Opt<Str>{};
    }
  }
  return Opt<Str>{};  // unterminated
}

[[nodiscard]] Opt<Str> raw(Str text) {
  std::size_t hashes = 0;
  while (1 + hashes < text.size() && text[1 + hashes] == '#') ++hashes;
  std::size_t open = 1 + hashes;
  if (open >= text.size() || text[open] != '"') return Opt<Str>{};
  // The body ends at the first quote followed by as many hashes.
  std::size_t close = open + 1;
  for (;; ++close) {
    close = text.find('"', close);
    if (close == npos) return Opt<Str>{};
    std::size_t k = 0;
    while (k < hashes && close + 1 + k < text.size() && text[close + 1 + k] == '#') ++k;
    if (k == hashes) break;
  }
  if (close + 1 + hashes != text.size()) return Opt<Str>{};
  Str body = text.substr(open + 1, close - open - 1);
  TextBuf out;
  out.reserve(body.size());
  for (std::size_t i = 0; i < body.size();) {
    std::size_t cr = body.find('\r', i);
    if (cr == npos) cr = body.size();
    out.append(body.substr(i, cr - i));
    i = cr;
    if (i < body.size() && !line_break(body, i, out)) return Opt<Str>{};
  }
  return out.str();
}

}  // namespace literal_detail

Opt<Str> string_literal_value(Str text) {
  using namespace literal_detail;
  if (text.empty() || !valid_utf8(text)) return Opt<Str>{};
  if (text[0] == '"') return cooked(text);
  if (text[0] == 'r') return raw(text);
  return Opt<Str>{};
}

Str quote_string(Str value) {
  using namespace literal_detail;
  static constexpr char digits[] = "0123456789abcdef";
  TextBuf out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < value.size();) {
    const chars::Decoded d = chars::decode(value.data(), value.size(), i);
    const std::size_t n = d.len;
    if (n == 0) {
      out.append("\xEF\xBF\xBD");  // a stray byte prints as U+FFFD, as a lossy conversion would
      ++i;
      continue;
    }
    const std::uint32_t c = d.ch;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\0': out.append("\\0"); break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          // Control characters; `c` never exceeds two hex digits here.
          out.append("\\u{");
          if (c >= 0x10) out.push_back(digits[c >> 4]);
          out.push_back(digits[c & 0xF]);
          out.append("}");
        } else {
          out.append(value.substr(i, n));
        }
    }
    i += n;
  }
  out.push_back('"');
  return out.str();
}

}  // namespace quillet
