// The lexer follows the compiler's own two stages in one pass: the raw
// lexical forms of rustc_lexer (comments, literals, single-character
// punctuation), and the token trees of rustc_parse, where a punct is joint
// when the next token is a punct with nothing in between, and a doc comment
// becomes `#`, `!` and a bracket group that all carry the comment's span.
#include "lexer/lex.h"

// Not part of the proc-macro build, so a heavier header costs nothing there.
#include <algorithm>
#include <cstring>

#include "base/chars.h"

namespace quillet {
namespace {

// Both ends belong to the range: the lookup moves right only when a character is greater than
// `hi`, so a range of one character has `lo == hi`.
struct CodeRange {
  char32_t lo;
  char32_t hi;
};
struct CombiningClass {
  char32_t lo;
  char32_t hi;
  std::uint8_t ccc;
};
// `offset` and `len` select a slice of `decomposition_chars`. The table must be sorted by `cp`,
// because lex_decompose finds an entry by binary search. A slice may hold characters that
// decompose further.
struct Decomposition {
  char32_t cp;
  std::uint16_t offset;
  std::uint8_t len;
};
// Sorted by `first`, then by `second`, which is the order the search in lex_compose relies on.
struct Composition {
  char32_t first;
  char32_t second;
  char32_t composite;
};

#include "lexer/unicode_tables.inc"

// The entry of a table of sorted, disjoint ranges that holds `c`, or null.
template <class Range, std::size_t N>
[[nodiscard]] const Range* lex_find_range(const Range (&table)[N], char32_t c) {
  // The candidates are the half-open interval [lo, hi) of table indices. A hit returns the whole
  // entry and not a bool, so the same search serves membership tests and the lookup of a combining
  // class.
  std::size_t lo = 0;
  std::size_t hi = N;
  while (lo < hi) {
    std::size_t mid = lo + (hi - lo) / 2;
    if (c < table[mid].lo) {
      hi = mid;
    } else if (c > table[mid].hi) {
      lo = mid + 1;
    } else {
      return &table[mid];
    }
  }
  return nullptr;
}

template <std::size_t N>
[[nodiscard]] bool lex_in_table(const CodeRange (&table)[N], char32_t c) {
  return lex_find_range(table, c) != nullptr;
}

[[nodiscard]] bool lex_is_digit(char32_t c) { return c >= '0' && c <= '9'; }
[[nodiscard]] bool lex_is_ascii_ident(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// `_` counts as a start here, since the lexer treats `_` as an identifier. The public is_xid_start
// takes it out again.
[[nodiscard]] bool lex_is_id_start(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  return lex_in_table(xid_start_ranges, c);
}
[[nodiscard]] bool lex_is_id_continue(char32_t c) {
  // The cast loses nothing, because `c` is below 0x80 at this point.
  if (c < 0x80) return lex_is_ascii_ident(static_cast<unsigned char>(c));
  return lex_in_table(xid_continue_ranges, c);
}
// One flag per byte value, filled in by a constexpr constructor, so classifying a byte is a single
// array load. `'` is left out on purpose: step() sends it to quote() before the table is asked.
struct LexPunctTable {
  bool is[256] = {};
  constexpr LexPunctTable() {
    for (const char* p = "=<>!~+-*/%^&|@.,;:#$?"; *p; ++p) is[static_cast<unsigned char>(*p)] = true;
  }
};
inline constexpr LexPunctTable lex_punct_table{};

[[nodiscard]] bool lex_is_punct_char(unsigned char c) { return lex_punct_table.is[c]; }

// Test `len`, not `ch`, to detect the end: a NUL in the text decodes to `ch` 0 with `len` 1, while
// the end gives 0 for both.
struct Decoded {
  char32_t ch = 0;
  std::uint32_t len = 0;  // 0 at the end of the text
};

// The character at `p`. The text is valid UTF-8 (checked up front), but a
// truncated sequence still cannot read past the end.
// Kept out of line, so that the ASCII case stays a few instructions.
[[nodiscard, gnu::noinline]] Decoded lex_decode_multibyte(std::string_view s, std::uint32_t p) {
  chars::Decoded d = chars::decode_lossy(s.data(), s.size(), p);
  return {d.ch, d.len};
}

[[nodiscard]] Decoded lex_decode(std::string_view s, std::uint32_t p) {
  if (p >= s.size()) return {};
  auto b0 = static_cast<unsigned char>(s[p]);
  if (b0 < 0x80) return {b0, 1};
  return lex_decode_multibyte(s, p);
}

// Offset of the first byte that breaks UTF-8, or npos.
[[nodiscard]] std::uint32_t lex_invalid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    // Source is mostly ASCII: skip it eight bytes at a time.
    std::uint64_t word;
    // The mask picks the top bit of each of the eight bytes, so zero means they are all ASCII,
    // whatever the byte order of the machine. memcpy allows the load at an unaligned offset, and
    // the size test before it keeps the load inside the text.
    if (i + 8 <= s.size() && (std::memcpy(&word, s.data() + i, 8), (word & 0x8080808080808080ull) == 0)) {
      i += 8;
      continue;
    }
    // One character is checked per round when the fast test fails, after which the eight-byte step
    // is tried again from the new offset. A length of 0 is how the strict decoder reports a broken
    // sequence.
    unsigned len = chars::decode(s.data(), s.size(), i).len;
    if (len == 0) return static_cast<std::uint32_t>(i);
    i += len;
  }
  return npos;
}

void lex_append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  char bytes[4];
  unsigned n = chars::encode(c, bytes);
  out.append(bytes, bytes + n);
}

// -- identifier normalisation ---------------------------------------------
// The compiler compares identifiers in Unicode normal form C, so `cafe` with
// a combining accent and `café` are one name. Almost every identifier is
// ASCII or already normal; only the rest go through the full algorithm.

[[nodiscard]] std::uint8_t lex_ccc(char32_t c) {
  // A character in no range has class 0 and acts as a starter, that is, one that marks attach to
  // and are not reordered across.
  const CombiningClass* entry = lex_find_range(combining_classes, c);
  return entry != nullptr ? entry->ccc : 0;
}

// A syllable is numbered by its leading, vowel and trailing parts: 588 = 21 * 28 and 11172 = 19 *
// 588. `hangul_t` lies one below the first trailing consonant, so that index 0 can mean there is
// none.
constexpr char32_t hangul_s = 0xAC00, hangul_l = 0x1100, hangul_v = 0x1161, hangul_t = 0x11A7;
constexpr char32_t hangul_t_count = 28, hangul_n_count = 588, hangul_s_count = 11172;

// Appends the full canonical decomposition of `c`. Hangul is computed rather than looked up:
// U+AC01 gives s = 1, so the parts are 0x1100 + 0, 0x1161 + 0 and 0x11A7 + 1.
void lex_decompose(char32_t c, std::vector<char32_t>& out) {
  if (c >= hangul_s && c < hangul_s + hangul_s_count) {
    char32_t s = c - hangul_s;
    out.push_back(hangul_l + s / hangul_n_count);
    out.push_back(hangul_v + (s % hangul_n_count) / hangul_t_count);
    if (s % hangul_t_count != 0) out.push_back(hangul_t + s % hangul_t_count);
    return;
  }
  // Decompositions nest only a few levels: a small explicit stack.
  char32_t stack[32];
  std::size_t top = 0;
  stack[top++] = c;
  while (top > 0) {
    char32_t x = stack[--top];
    const Decomposition* end = std::end(decompositions);
    const Decomposition* d = std::lower_bound(std::begin(decompositions), end, x,
                                              [](const Decomposition& e, char32_t v) { return e.cp < v; });
    // A character without an entry is final and goes out. So does one whose parts would not fit in
    // the stack, which keeps the pushes below within its 32 slots.
    if (d == end || d->cp != x || top + d->len > std::size(stack)) {
      out.push_back(x);
      continue;
    }
    // Pushed last to first, so that the first part is popped, and expanded, before the others.
    // This keeps the output in text order.
    for (std::size_t k = d->len; k-- > 0;) stack[top++] = decomposition_chars[d->offset + k];
  }
}

// Returns the single character that `a` and `b` compose to, or 0 if there is none; lex_nfc tests
// the result as a condition.
[[nodiscard]] char32_t lex_compose(char32_t a, char32_t b) {
  if (a >= hangul_l && a < hangul_l + 19 && b >= hangul_v && b < hangul_v + 21) {
    return hangul_s + ((a - hangul_l) * 21 + (b - hangul_v)) * hangul_t_count;
  }
  // Only a syllable with no trailing consonant can take one, which the remainder test checks:
  // U+AC00 plus U+11A8 gives U+AC01, but U+AC01 has remainder 1 and is refused. `b > hangul_t` is
  // strict because that value stands for no consonant.
  if (a >= hangul_s && a < hangul_s + hangul_s_count && (a - hangul_s) % hangul_t_count == 0 && b > hangul_t &&
      b < hangul_t + hangul_t_count) {
    return a + (b - hangul_t);
  }
  const Composition* end = std::end(compositions);
  const Composition* c = std::lower_bound(std::begin(compositions), end, std::pair{a, b},
                                          [](const Composition& e, std::pair<char32_t, char32_t> v) {
                                            return e.first < v.first || (e.first == v.first && e.second < v.second);
                                          });
  // lower_bound yields the first pair not less than the wanted one, so both halves still have to
  // be compared before the entry counts as a match.
  return c != end && c->first == a && c->second == b ? c->composite : 0;
}

[[nodiscard]] bool lex_is_nfc(std::string_view s);
[[nodiscard]] std::string lex_nfc(std::string_view s);

[[nodiscard]] std::string lex_hex(char32_t c) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // Digits come out lowest first and are inserted at the front: 0xE9 yields `9`, then `e9`. The
  // do-while makes zero give `0` and not an empty string.
  do {
    out.insert(out.begin(), digits[c & 0xF]);
    c >>= 4;
  } while (c != 0);
  return out;
}

// A character as the compiler names it in a message: printable ASCII as
// itself, anything else as `\u{…}` (or `\t`, `\n`...).
[[nodiscard]] std::string lex_char_name(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return std::string(1, static_cast<char>(c));
  switch (c) {
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\r': return "\\r";
    default: return "\\u{" + lex_hex(c) + "}";
  }
}

// What a literal body may contain, after the compiler's escape rules.
enum class LitMode : std::uint8_t { chr, byte, str, byte_str, c_str, raw_str, raw_byte_str, raw_c_str };

[[nodiscard]] bool lex_mode_quoted_one(LitMode m) { return m == LitMode::chr || m == LitMode::byte; }
// C strings count as Unicode text here, so of the eight modes only the byte ones reject characters
// outside ASCII.
[[nodiscard]] bool lex_mode_unicode_chars(LitMode m) {
  return m != LitMode::byte && m != LitMode::byte_str && m != LitMode::raw_byte_str;
}
[[nodiscard]] bool lex_mode_unicode_escapes(LitMode m) { return m == LitMode::chr || m == LitMode::str || m == LitMode::c_str; }
// In these modes `\x` stops at 7F, because the value stands for a character. Byte and C strings
// take a full byte, up to `\xFF`.
[[nodiscard]] bool lex_mode_ascii_hex(LitMode m) { return m == LitMode::chr || m == LitMode::str; }
[[nodiscard]] bool lex_mode_c(LitMode m) { return m == LitMode::c_str || m == LitMode::raw_c_str; }
[[nodiscard]] bool lex_mode_raw(LitMode m) {
  return m == LitMode::raw_str || m == LitMode::raw_byte_str || m == LitMode::raw_c_str;
}

// Walks the text once and writes a flat token list: a group's token precedes its contents, and its
// `len` is filled in when the group closes. Errors do not stop the walk, except where the rest of
// the text is consumed. The text must be final before construction, because `s_` is a view of it.
class Lexer {
 public:
  Lexer(LexedSource& out, LexOptions options)
      : out_(out), s_(out.text), n_(static_cast<std::uint32_t>(out.text.size())), edition_(options.edition) {}

  void run() {
    // Generous: untouched capacity costs no memory, a regrowth copies it all.
    out_.tokens.reserve(n_ / 2 + 16);
    skip_shebang();
    while (pos_ < n_) step();
    // As the compiler orders them: the errors of the tokens, then the
    // mismatched delimiters, then the unclosed one.
    for (LexError& e : mismatched_) out_.errors.push_back(std::move(e));
    // Runs last, and also gives the groups still open their length and end, so the token list is
    // well formed even after an error.
    close_unclosed();
  }

 private:
  // `index` is a position in `out_.tokens` and not a pointer, since the vector may move as it
  // grows.
  struct Open {
    std::uint32_t index;
    char ch;
  };

  // -- positions ------------------------------------------------------------

  [[nodiscard]] unsigned char byte_at(std::uint32_t p) const { return p < n_ ? static_cast<unsigned char>(s_[p]) : 0; }
  [[nodiscard]] Decoded char_at(std::uint32_t p) const { return lex_decode(s_, p); }
  // At least 1, even at the end of the text, so a loop that steps by this length keeps moving.
  [[nodiscard]] std::uint32_t char_len(std::uint32_t p) const {
    Decoded d = char_at(p);
    return d.len == 0 ? 1 : d.len;
  }

  // Returns the offset after the run of identifier characters, or `p` itself if there are none.
  // ASCII is settled from the byte alone; other bytes need decoding and a table search.
  [[nodiscard]] std::uint32_t eat_id_continue(std::uint32_t p) const {
    while (p < n_) {
      auto b = static_cast<unsigned char>(s_[p]);
      if (b < 0x80) {
        if (!lex_is_ascii_ident(b)) break;
        ++p;
        continue;
      }
      Decoded d = char_at(p);
      if (!lex_is_id_continue(d.ch)) break;
      p += d.len;
    }
    return p;
  }

  // An identifier starting at `p`, if one does: its end.
  [[nodiscard]] std::uint32_t eat_identifier(std::uint32_t p) const {
    Decoded d = char_at(p);
    // Returning `p` unchanged is how callers learn that nothing starts here. finish_literal
    // depends on it: with no suffix, the literal ends where its body does.
    if (d.len == 0 || !lex_is_id_start(d.ch)) return p;
    return eat_id_continue(p + d.len);
  }

  // Only byte offsets are known at this stage. lex() replaces each span with one that has lines
  // and columns once lexing is over.
  void error(std::string message, std::uint32_t lo, std::uint32_t hi, const char* code = "") {
    LexError e;
    e.message = std::move(message);
    e.code = code;
    e.span.lo = lo;
    e.span.hi = hi;
    out_.errors.push_back(std::move(e));
  }

  // -- emitting -------------------------------------------------------------

  LexToken& push(Kind kind, std::uint32_t lo, std::uint32_t hi, LexForm form = LexForm::plain) {
    // The returned reference holds only until the next push, which may move the vector. Callers
    // therefore set their extra fields straight away.
    LexToken& t = out_.tokens.emplace_back();
    t.lo = lo;
    t.hi = hi;
    t.kind = kind;
    t.form = form;
    return t;
  }

  // Forgets the last punct, so that the next one does not join it: `+=` gives a joint `+`, while
  // `+ =` does not.
  void trivia() { last_punct_ = npos; }

  void punct(char ch, std::uint32_t lo) {
    // Whether a punct is joint is known only when its successor arrives, so it is set backwards.
    // For `->;` the `>` marks the `-` and the `;` marks the `>`, while the `;` keeps its default
    // spacing if a space follows.
    if (last_punct_ != npos) out_.tokens[last_punct_].spacing = Spacing::joint;
    push(Kind::punct, lo, lo + 1).ch = ch;
    last_punct_ = static_cast<std::uint32_t>(out_.tokens.size() - 1);
  }

  void leaf(Kind kind, std::uint32_t lo, std::uint32_t hi, LexForm form = LexForm::plain) {
    last_punct_ = npos;
    push(kind, lo, hi, form);
  }

  // -- the forms --------------------------------------------------------------

  void skip_shebang() {
    if (n_ < 2 || s_[0] != '#' || s_[1] != '!') return;
    // `#![attr]` at the start is an inner attribute, not a shebang.
    std::uint32_t p = skip_plain_trivia(2);
    if (p < n_ && s_[p] == '[') return;
    const void* nl = std::memchr(s_.data(), '\n', n_);
    // The newline itself is left in place for step() to read as white space. With no newline, the
    // whole text is the shebang.
    pos_ = nl ? static_cast<std::uint32_t>(static_cast<const char*>(nl) - s_.data()) : n_;
  }

  // Skips white space and comments that are not doc comments.
  [[nodiscard]] std::uint32_t skip_plain_trivia(std::uint32_t p) const {
    while (p < n_) {
      Decoded d = char_at(p);
      if (is_pattern_white_space(d.ch)) {
        p += d.len;
      } else if (d.ch == '/' && byte_at(p + 1) == '/' && !is_line_doc(p)) {
        while (p < n_ && s_[p] != '\n') ++p;
      } else if (d.ch == '/' && byte_at(p + 1) == '*' && !is_block_doc(p)) {
        // An unclosed comment yields the end of the text, which ends this loop too.
        p = block_comment_end(p).first;
      } else {
        break;
      }
    }
    return p;
  }

  // `p` is at the first slash. `///` and `//!` are doc comments but `////` is not. At the end of
  // the text byte_at gives 0, so a bare `///` is a doc comment with empty text.
  [[nodiscard]] bool is_line_doc(std::uint32_t p) const {
    unsigned char c = byte_at(p + 2);
    return c == '!' || (c == '/' && byte_at(p + 3) != '/');
  }
  [[nodiscard]] bool is_block_doc(std::uint32_t p) const {
    unsigned char c = byte_at(p + 2);
    if (c == '!') return true;
    unsigned char d = byte_at(p + 3);
    return c == '*' && !(p + 3 < n_ && (d == '*' || d == '/'));
  }

  // The end of the block comment at `p` and whether it was closed.
  [[nodiscard]] std::pair<std::uint32_t, bool> block_comment_end(std::uint32_t p) const {
    std::uint32_t depth = 1;
    p += 2;
    while (p < n_) {
      char c = s_[p];
      if (c == '/' && byte_at(p + 1) == '*') {
        ++depth, p += 2;
      } else if (c == '*' && byte_at(p + 1) == '/') {
        p += 2;
        if (--depth == 0) return {p, true};
      } else {
        ++p;
      }
    }
    return {n_, false};
  }

  // Lexes one form starting at `pos_`. Each path must move `pos_` forward, or run() would never
  // end. The first byte decides most cases, and the few that share a first byte are told apart by
  // looking ahead.
  void step() {
    auto c = static_cast<unsigned char>(s_[pos_]);
    switch (c) {
      case ' ': case '\t': case '\n': case '\r': case '\v': case '\f':
        ++pos_;
        while (pos_ < n_ && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\t' || s_[pos_] == '\r')) ++pos_;
        trivia();
        return;
      case '/':
        if (byte_at(pos_ + 1) == '/') return line_comment();
        if (byte_at(pos_ + 1) == '*') return block_comment();
        break;
      case '(': case '[': case '{': return open_group(static_cast<char>(c));
      case ')': case ']': case '}': return close_group(static_cast<char>(c));
      case '\'': return quote();
      case '"': return quoted_string(pos_, pos_ + 1, LitMode::str);
      case 'r':
        // The order matters here. `r#name` is tried first, then anything else with `#` or `"` is a
        // raw string, well formed or not, and what remains is an identifier that begins with `r`.
        if (byte_at(pos_ + 1) == '#' && lex_is_id_start(char_at(pos_ + 2).ch)) return raw_ident();
        if (byte_at(pos_ + 1) == '#' || byte_at(pos_ + 1) == '"') return raw_string(pos_, pos_ + 1, LitMode::raw_str);
        return ident(pos_ + 1);
      case 'b':
      case 'c':
        return prefixed(c == 'b');
      default:
        break;
    }
    if (c >= '0' && c <= '9') return number();
    if (lex_is_punct_char(c)) {
      punct(static_cast<char>(c), pos_);
      ++pos_;
      return;
    }
    if (c < 0x80) {
      // Digits and puncts are gone by now, so ASCII that is left is a letter, `_`, or a character
      // no token can start with, such as a backquote.
      if (lex_is_id_start(c)) return ident(pos_ + 1);
      return unknown(c, 1);
    }
    Decoded d = char_at(pos_);
    if (is_pattern_white_space(d.ch)) {
      pos_ += d.len;
      trivia();
      return;
    }
    if (lex_is_id_start(d.ch)) return ident(pos_ + d.len);
    unknown(d.ch, d.len);
  }

  // Like the compiler, one error for a run of the same character, so that a
  // line of them costs one snippet.
  void unknown(char32_t c, std::uint32_t len) {
    std::uint32_t start = pos_;
    std::uint32_t repeats = 0;
    // The run is compared by the bytes of one whole character. For three backquotes `repeats` ends
    // as 2, the span covers all three and the note says `2 more times`.
    pos_ += len;
    while (pos_ + len <= n_ && std::memcmp(s_.data() + pos_, s_.data() + start, len) == 0) pos_ += len, ++repeats;
    error("unknown start of token: " + lex_char_name(c), start, pos_);
    if (repeats == 1) out_.errors.back().note = "note: character appears once more";
    if (repeats > 1) out_.errors.back().note = "note: character appears " + std::to_string(repeats) + " more times";
    trivia();
  }

  // An identifier whose first character ends at `after_first`.
  void ident(std::uint32_t after_first) {
    std::uint32_t start = pos_;
    // Only the first character was examined by the caller; the rest is taken here. `pos_` still
    // marks the start, so it must not move before the token and any error have their offsets.
    std::uint32_t end = eat_id_continue(after_first);
    unsigned char next = byte_at(end);
    // From edition 2021 a name that touches `#` or a quote is a reserved prefix. The identifier is
    // still emitted and `pos_` stops before the quote, so `foo"x"` gives one error, then `foo` and
    // the string as two tokens.
    if (edition_ >= 2021 && (next == '#' || next == '"' || next == '\'')) {
      error("prefix `" + std::string(s_.substr(start, end - start)) + "` is unknown", start, end);
    }
    pos_ = end;
    leaf(Kind::ident, start, end);
  }

  void raw_ident() {
    std::uint32_t start = pos_;
    // step() has already seen that an identifier starts after `r#`, so the name is not empty. The
    // token's span keeps the `r#`, which token_text drops later by its form.
    std::uint32_t end = eat_identifier(pos_ + 2);
    std::string_view name = s_.substr(start + 2, end - start - 2);
    if (!can_be_raw(name)) error("`" + std::string(name) + "` cannot be a raw identifier", start, end);
    pos_ = end;
    leaf(Kind::ident, start, end, LexForm::raw_ident);
  }

  [[nodiscard]] static bool can_be_raw(std::string_view name) {
    return !(name == "_" || name == "crate" || name == "self" || name == "super" || name == "Self");
  }

  // `b'…'`, `b"…"`, `br"…"`, `c"…"`, `cr"…"`, or an identifier.
  void prefixed(bool byte) {
    unsigned char c1 = byte_at(pos_ + 1);
    unsigned char c2 = byte_at(pos_ + 2);
    if (byte && c1 == '\'') return char_literal(pos_, pos_ + 1, LitMode::byte);
    if (c1 == '"') return quoted_string(pos_, pos_ + 2, byte ? LitMode::byte_str : LitMode::c_str);
    // `br#` commits to a raw string whatever follows, and raw_string reports a missing quote. `c'`
    // matches none of the forms and falls through to an identifier.
    if (c1 == 'r' && (c2 == '"' || c2 == '#')) {
      return raw_string(pos_, pos_ + 2, byte ? LitMode::raw_byte_str : LitMode::raw_c_str);
    }
    ident(pos_ + 1);
  }

  // A `'`: a lifetime or label, or a char literal, decided as rustc_lexer
  // does (`'a` vs `'a'`, and `'ab'` is a malformed char).
  void quote() {
    std::uint32_t start = pos_;
    Decoded first = char_at(start + 1);
    Decoded second = char_at(start + 1 + first.len);
    // The character after the first decides: `'a'` has a quote there and is a char literal, `'a,`
    // has none and is a lifetime. `'\n'` and `'+'` fail the test on the first character. A digit
    // passes, so that `'1a` gets its own error below.
    bool can_be_lifetime =
        first.len != 0 && second.ch != '\'' && (lex_is_id_start(first.ch) || lex_is_digit(first.ch));
    if (!can_be_lifetime) return char_literal(start, start, LitMode::chr);
    if (first.ch == 'r' && second.ch == '#' && lex_is_id_start(char_at(start + 3).ch) && edition_ >= 2021) {
      return raw_lifetime(start);
    }
    bool starts_with_number = lex_is_digit(first.ch);
    std::uint32_t end = eat_id_continue(start + 1 + first.len);
    // No suffix is read and check_body is not called, so the length error is the only one for this
    // literal.
    if (byte_at(end) == '\'') {
      // `'ab'`: the compiler lexes a char literal and rejects its length.
      pos_ = end + 1;
      leaf(Kind::literal, start, pos_);
      error("character literal may only contain one codepoint", start, pos_);
      return;
    }
    if (byte_at(end) == '#' && !starts_with_number && edition_ >= 2021) {
      error("prefix `" + std::string(s_.substr(start, end - start)) + "` is unknown", start, end);
    }
    if (starts_with_number) error("lifetimes cannot start with a number", start, end);
    lifetime(start, end, LexForm::lifetime_name);
  }

  void raw_lifetime(std::uint32_t start) {
    std::uint32_t end = eat_id_continue(start + 4);
    std::string_view name = s_.substr(start + 3, end - start - 3);
    if (byte_at(end) == '\'') error("character literal may only contain one codepoint", start, end + 1);
    if (!can_be_raw(name)) error("`" + std::string(name) + "` cannot be a raw lifetime", start, end);
    lifetime(start, end, LexForm::raw_lifetime_name);
  }

  // The compiler splits a lifetime into a joint `'` and an identifier, both
  // with the span of the whole lifetime.
  void lifetime(std::uint32_t start, std::uint32_t end, LexForm name) {
    pos_ = end;
    // Both tokens go through push() and not punct(), so `last_punct_` stays npos: a punct before
    // the lifetime does not become joint with it, and one after it does not alter the quote's
    // spacing.
    last_punct_ = npos;
    LexToken& q = push(Kind::punct, start, end);
    q.ch = '\'';
    q.spacing = Spacing::joint;
    push(Kind::ident, start, end, name);
  }

  // A char or byte literal whose opening quote is at `quote_at`.
  void char_literal(std::uint32_t start, std::uint32_t quote_at, LitMode mode) {
    std::uint32_t p = quote_at + 1;
    Decoded first = char_at(p);
    Decoded second = char_at(p + first.len);
    bool terminated = false;
    // The plain form, one character and a quote, is tried first. It also catches `'''`, whose body
    // is a quote: check_body then reports that it must be escaped. In the loop below the same text
    // would end at the second quote, as an empty literal.
    if (second.ch == '\'' && second.len != 0 && first.ch != '\\') {
      p += first.len + 1;
      terminated = true;
    } else {
      while (p < n_) {
        char c = s_[p];
        if (c == '\'') {
          ++p;
          terminated = true;
          break;
        }
        // A stray quote should not swallow the code after it, so the search for the closing quote
        // gives up at a `/`, which may begin a comment, and at a newline unless the closing quote
        // comes right after it.
        if (c == '/') break;
        if (c == '\n' && byte_at(p + 1) != '\'') break;
        // The character after a backslash is passed over unread, so the quote in `'\''` does not
        // end the literal.
        if (c == '\\') {
          ++p;
          if (p < n_) p += char_len(p);
        } else {
          p += char_len(p);
        }
      }
    }
    if (!terminated) {
      bool byte = mode == LitMode::byte;
      error(byte ? "unterminated byte constant" : "unterminated character literal", start, p, byte ? "E0763" : "E0762");
      // A literal token is emitted for the part that was read, and lexing resumes where the search
      // stopped. The body is not checked, as its end is unknown.
      pos_ = p;
      leaf(Kind::literal, start, p);
      return;
    }
    // `p` is past the closing quote, so the body is [quote_at + 1, p - 1), without either quote.
    check_body(mode, quote_at + 1, p - 1);
    finish_literal(start, p);
  }

  // A literal's suffix (`1u8`, `"a"x`) is part of its token.
  void finish_literal(std::uint32_t start, std::uint32_t body_end) {
    pos_ = eat_identifier(body_end);
    leaf(Kind::literal, start, pos_);
  }

  void quoted_string(std::uint32_t start, std::uint32_t body, LitMode mode) {
    std::uint32_t p = body;
    bool terminated = false;
    while (p < n_) {
      char c = s_[p++];
      if (c == '"') {
        terminated = true;
        break;
      }
      // Only an escaped backslash or quote can affect where the string ends, so other escapes are
      // left for check_body. In `"a\\"` the first backslash takes the second with it, and the
      // quote then closes the string.
      if (c == '\\' && (byte_at(p) == '\\' || byte_at(p) == '"')) ++p;
    }
    if (!terminated) {
      const char* what = mode == LitMode::str        ? "unterminated double quote string"
                         : mode == LitMode::byte_str ? "unterminated double quote byte string"
                                                     : "unterminated C string";
      error(what, start, n_, mode == LitMode::str ? "E0765" : mode == LitMode::byte_str ? "E0766" : "E0767");
      // Without a closing quote the rest of the text belongs to this string, so the lexing ends
      // here.
      pos_ = n_;
      leaf(Kind::literal, start, n_);
      return;
    }
    check_body(mode, body, p - 1);
    finish_literal(start, p);
  }

  // A raw string whose `#`s or quote start at `hashes`.
  void raw_string(std::uint32_t start, std::uint32_t hashes, LitMode mode) {
    std::uint32_t p = hashes;
    while (p < n_ && s_[p] == '#') ++p;
    std::uint32_t n_hashes = p - hashes;
    // No token is emitted in this case. Lexing goes on at the character that stood where the quote
    // was expected, and `pos_` has moved past at least the prefix.
    if (p >= n_ || s_[p] != '"') {
      Decoded bad = char_at(p);
      std::string name = bad.len == 0 ? "\\u{0}" : lex_char_name(bad.ch);
      error("found invalid character; only `#` is allowed in raw string delimitation: " + name, start, p);
      pos_ = p;
      trivia();
      return;
    }
    if (n_hashes > 255) {
      error("too many `#` symbols: raw strings may be delimited by up to 255 `#` symbols, but found " +
                std::to_string(n_hashes),
            start, p);
    }
    std::uint32_t body = p + 1;
    for (std::uint32_t q = body; q < n_;) {
      // Jumps from quote to quote; one with too few `#`s after it is part of the body. In
      // `r#"a"b"#` the quote after `a` is followed by `b`, so the search goes on to the last
      // quote. With no `#`s the first quote closes the string.
      const void* quote = std::memchr(s_.data() + q, '"', n_ - q);
      if (!quote) break;
      q = static_cast<std::uint32_t>(static_cast<const char*>(quote) - s_.data()) + 1;
      // Counting stops at `n_hashes`, so surplus `#`s are left for the tokens that follow.
      std::uint32_t closing = 0;
      while (closing < n_hashes && q + closing < n_ && s_[q + closing] == '#') ++closing;
      if (closing == n_hashes) {
        check_body(mode, body, q - 1);
        return finish_literal(start, q + closing);
      }
    }
    error("unterminated raw string", start, n_, "E0748");
    pos_ = n_;
    leaf(Kind::literal, start, n_);
  }

  void number() {
    std::uint32_t start = pos_;
    std::uint32_t p = pos_ + 1;
    int base = 10;
    // Underscores are passed over but do not count as digits, so `0x_` is reported as having none.
    // The result matters after a base prefix; a decimal literal already has its first digit.
    auto eat_digits = [&](bool hex) {
      bool any = false;
      while (p < n_) {
        char c = s_[p];
        if (c == '_') {
          ++p;
        } else if ((c >= '0' && c <= '9') || (hex && chars::hex_digit(static_cast<unsigned char>(c)) >= 0)) {
          ++p, any = true;
        } else {
          break;
        }
      }
      return any;
    };
    bool is_float = false;
    bool empty = false;
    bool empty_exponent = false;
    unsigned char c1 = byte_at(p);
    if (s_[start] == '0' && (c1 == 'b' || c1 == 'o' || c1 == 'x')) {
      base = c1 == 'b' ? 2 : c1 == 'o' ? 8 : 16;
      ++p;
      // Binary and octal literals take any decimal digit here, so that `0b12` stays one token and
      // check_number can point at the `2`.
      empty = !eat_digits(base == 16);
    } else {
      eat_digits(false);
    }
    if (!empty) {
      unsigned char c = byte_at(p);
      Decoded after_dot = char_at(p + 1);
      // A dot belongs to the number only if neither a second dot nor an identifier follows: `1..2`
      // is a range and `1.max(2)` a method call, while `1.` and `1.5` are floats.
      if (c == '.' && after_dot.ch != '.' && !lex_is_id_start(after_dot.ch)) {
        is_float = true;
        ++p;
        if (lex_is_digit(byte_at(p))) {
          eat_digits(false);
          // `p` is moved past the `e` and then handed over by reference, so it ends up after the
          // exponent.
          if (byte_at(p) == 'e' || byte_at(p) == 'E') empty_exponent = !eat_exponent(++p);
        }
      } else if (c == 'e' || c == 'E') {
        is_float = true;
        empty_exponent = !eat_exponent(++p);
      }
    }
    std::uint32_t body_end = p;
    // Has to come before check_number, which uses `pos_` as the end of its error spans and so
    // includes the suffix.
    pos_ = eat_identifier(body_end);
    check_number(start, body_end, base, is_float, empty, empty_exponent);
    leaf(Kind::literal, start, pos_);
  }

  // Eats an exponent's sign and digits from `p`; whether it had a digit.
  bool eat_exponent(std::uint32_t& p) const {
    if (byte_at(p) == '+' || byte_at(p) == '-') ++p;
    // An underscore does not count as a digit here either: `1e_3` is accepted and `1e_` is not.
    bool any = false;
    while (p < n_ && (lex_is_digit(byte_at(p)) || byte_at(p) == '_')) any |= s_[p++] != '_';
    return any;
  }

  void check_number(std::uint32_t start, std::uint32_t body_end, int base, bool is_float, bool empty,
                    bool empty_exponent) {
    // Nothing else is worth checking without digits, so this is the only error for such a number.
    if (empty) return error("no valid digits found for number", start, pos_, "E0768");
    if (empty_exponent) error("expected at least one digit in exponent", start, pos_);
    if (is_float && base != 10) {
      const char* name = base == 2 ? "binary" : base == 8 ? "octal" : "hexadecimal";
      return error(std::string(name) + " float literal is not supported", start, body_end);
    }
    // Decimal and hexadecimal need no such check, since eat_digits stopped at the first character
    // that is no digit for them. The loop starts after the `0b` or `0o` and reports each wrong
    // digit on its own.
    if (!is_float && (base == 2 || base == 8)) {
      for (std::uint32_t q = start + 2; q < body_end; ++q) {
        char c = s_[q];
        if (c != '_' && c - '0' >= base) {
          error("invalid digit for a base " + std::to_string(base) + " literal", q, q + 1);
        }
      }
    }
  }

  // -- escapes ----------------------------------------------------------------

  // Checks a literal's body [lo, hi) by the compiler's escape rules.
  void check_body(LitMode mode, std::uint32_t lo, std::uint32_t hi) {
    if (lex_mode_raw(mode)) return check_raw_body(mode, lo, hi);
    std::uint32_t p = lo;
    // Counts characters and escapes, each as one, so `'\n'` has one unit although it takes two
    // bytes. Only char and byte literals use the total.
    std::uint32_t units = 0;
    while (p < hi) {
      std::uint32_t unit = p;
      Decoded d = char_at(p);
      if (d.len == 0) break;
      p += d.len;
      ++units;
      if (d.ch == '\\') {
        // A backslash at the end of a line joins it to the next: the newline and the white space
        // that follows are skipped, and no escape is checked. Char and byte literals have no such
        // form.
        if (!lex_mode_quoted_one(mode) && p < hi && s_[p] == '\n') {
          while (p < hi && (s_[p] == ' ' || s_[p] == '\t' || s_[p] == '\n' || s_[p] == '\r')) ++p;
          continue;
        }
        check_escape(mode, unit, p, hi);
        continue;
      }
      // Restricted to the first unit, since a longer literal already gets the length error below.
      if (lex_mode_quoted_one(mode) && units == 1 && (d.ch == '\n' || d.ch == '\t' || d.ch == '\'')) {
        const char* what = mode == LitMode::byte ? "byte" : "character";
        error(std::string(what) + " constant must be escaped: `" + lex_char_name(d.ch) + "`", unit, p);
      } else if (d.ch == '\r') {
        error(lex_mode_quoted_one(mode) ? "character constant must be escaped: `\\r`"
                                         : "bare CR not allowed in string, use `\\r` instead",
              unit, p);
      } else if (d.ch >= 0x80 && !lex_mode_unicode_chars(mode)) {
        error(mode == LitMode::byte ? "non-ASCII character in byte literal" : "non-ASCII character in byte string literal",
              unit, p);
      } else if (d.ch == 0 && lex_mode_c(mode)) {
        error("null characters in C string literals are not supported", unit, p);
      }
    }
    if (lex_mode_quoted_one(mode)) {
      // `lo - 1` and `hi + 1` widen the span to take in the quotes; a `b` prefix stays outside it.
      if (units == 0) error("empty character literal", lo - 1, hi + 1, "E0762");
      if (units > 1) error("character literal may only contain one codepoint", lo - 1, hi + 1);
    }
  }

  // A backslash means nothing in a raw string, so only the characters themselves are checked: a
  // bare CR in each raw mode, non-ASCII in byte strings and NUL in C strings.
  void check_raw_body(LitMode mode, std::uint32_t lo, std::uint32_t hi) {
    for (std::uint32_t p = lo; p < hi;) {
      Decoded d = char_at(p);
      if (d.len == 0) break;
      if (d.ch == '\r') error("bare CR not allowed in raw string", p, p + 1);
      if (d.ch >= 0x80 && mode == LitMode::raw_byte_str) {
        error("non-ASCII character in raw byte string literal", p, p + d.len);
      }
      if (d.ch == 0 && mode == LitMode::raw_c_str) error("null characters in C string literals are not supported", p, p + 1);
      p += d.len;
    }
  }

  // An escape whose `\` is at `unit`; `p` is past the `\` and moves past the
  // escape. An error spans the escape read so far, or like the compiler's,
  // just the character that is wrong.
  void check_escape(LitMode mode, std::uint32_t unit, std::uint32_t& p, std::uint32_t hi) {
    if (p >= hi) return error("invalid trailing slash in literal", unit, p);
    Decoded d = char_at(p);
    p += d.len;
    switch (d.ch) {
      case '0':
        if (lex_mode_c(mode)) error("null characters in C string literals are not supported", unit, p);
        return;
      case 'n': case 'r': case 't': case '\\': case '\'': case '"':
        return;
      case 'x': return check_hex_escape(mode, unit, p, hi);
      case 'u': return check_unicode_escape(mode, unit, p, hi);
      default: {
        const char* what = mode == LitMode::byte || mode == LitMode::byte_str ? "byte" : "character";
        // Only the character after the backslash is marked, hence the span from `p - d.len`.
        error(std::string("unknown ") + what + " escape: `" + lex_char_name(d.ch) + "`", p - d.len, p);
      }
    }
  }

  void check_hex_escape(LitMode mode, std::uint32_t unit, std::uint32_t& p, std::uint32_t hi) {
    int value = 0;
    for (int i = 0; i < 2; ++i) {
      Decoded d = char_at(p);
      // `hi` is where the closing delimiter stands. Without this test the quote after `"\x4"`
      // would be read as the second digit and reported as an invalid character.
      if (p >= hi) return error("numeric character escape is too short", unit, p);
      p += d.len;
      int v = chars::hex_digit(d.ch);
      if (v < 0) {
        return error("invalid character in numeric character escape: `" + lex_char_name(d.ch) + "`", p - d.len, p);
      }
      value = value * 16 + v;
    }
    // For `\x80` in a string the value is 8 * 16 + 0 = 128, one over the limit. The same escape is
    // accepted in a byte string.
    if (value > 0x7F && lex_mode_ascii_hex(mode)) return error("out of range hex escape", unit, p);
    if (value == 0 && lex_mode_c(mode)) error("null characters in C string literals are not supported", unit, p);
  }

  void check_unicode_escape(LitMode mode, std::uint32_t unit, std::uint32_t& p, std::uint32_t hi) {
    if (p >= hi || s_[p] != '{') return error("incorrect unicode escape sequence", unit, p);
    ++p;
    std::uint32_t digits = 0;
    char32_t value = 0;
    for (;;) {
      if (p >= hi) return error("unterminated unicode escape", unit, p);
      Decoded d = char_at(p);
      p += d.len;
      if (d.ch == '}') break;
      if (d.ch == '_') {
        if (digits == 0) return error("invalid start of unicode escape: `_`", p - 1, p);
        continue;
      }
      int v = chars::hex_digit(d.ch);
      if (v < 0) return error("invalid character in unicode escape: `" + lex_char_name(d.ch) + "`", p - d.len, p);
      // Only six digits enter the value, so it stays at or below 0xFFFFFF however long the escape
      // is. The counter goes on, so the overlong error can still be given.
      if (++digits <= 6) value = value * 16 + static_cast<char32_t>(v);
    }
    if (digits == 0) return error("empty unicode escape", unit, p);
    if (digits > 6) return error("overlong unicode escape", unit, p);
    // Checked after the whole escape has been read, so that `p` is past the `}` and the digits are
    // not then taken for ordinary characters.
    if (!lex_mode_unicode_escapes(mode)) return error("unicode escape in byte string", unit, p);
    // Six digits can exceed the last code point, and the surrogates from D800 to DFFF are not
    // characters.
    if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return error("invalid unicode character escape", unit, p);
    if (value == 0 && lex_mode_c(mode)) error("null characters in C string literals are not supported", unit, p);
  }

  // -- comments -----------------------------------------------------------------

  void line_comment() {
    std::uint32_t start = pos_;
    bool doc = is_line_doc(start);
    const void* nl = std::memchr(s_.data() + start, '\n', n_ - start);
    // The newline is not part of the comment, so neither the tokens' span nor the doc text
    // contains it.
    std::uint32_t end = nl ? static_cast<std::uint32_t>(static_cast<const char*>(nl) - s_.data()) : n_;
    pos_ = end;
    if (!doc) return trivia();
    doc_comment(start, end, start + 3, end, byte_at(start + 2) == '!', LexForm::line_doc_text);
  }

  void block_comment() {
    std::uint32_t start = pos_;
    bool doc = is_block_doc(start);
    auto [end, closed] = block_comment_end(start);
    pos_ = end;
    // An unclosed comment produces no tokens, doc or not, and `pos_` is already at the end of the
    // text.
    if (!closed) {
      error(doc ? "unterminated block doc-comment" : "unterminated block comment", start, end, "E0758");
      return trivia();
    }
    if (!doc) return trivia();
    doc_comment(start, end, start + 3, end - 2, byte_at(start + 2) == '!', LexForm::block_doc_text);
  }

  // `#` (`!`) `[doc = "…"]`, every token with the comment's span.
  void doc_comment(std::uint32_t start, std::uint32_t end, std::uint32_t text_lo, std::uint32_t text_hi, bool inner,
                   LexForm text_form) {
    for (std::uint32_t i = text_lo; i < text_hi; ++i) {
      if (s_[i] == '\r') error("bare CR not allowed in doc-comment", i, i + 1);
    }
    // As with lifetimes, the tokens bypass punct(), so neither the `#` nor the `=` becomes joint,
    // and a punct before the comment does not join the `#`.
    last_punct_ = npos;
    push(Kind::punct, start, end).ch = '#';
    if (inner) push(Kind::punct, start, end).ch = '!';
    LexToken& group = push(Kind::group, start, end, LexForm::doc_group);
    group.ch = '[';
    // The name, the `=` and the text pushed below are the three tokens of the group. With its size
    // known in advance, the group needs no entry in `open_`.
    group.len = 3;
    push(Kind::ident, start, end, LexForm::doc_name);
    push(Kind::punct, start, end).ch = '=';
    push(Kind::literal, start, end, text_form);
  }

  // -- delimiters ---------------------------------------------------------------

  void open_group(char ch) {
    last_punct_ = npos;
    // `len` and the final `hi` are not known yet; finish_group fills them in through the index
    // stored on the next line.
    push(Kind::group, pos_, pos_ + 1).ch = ch;
    push_open({static_cast<std::uint32_t>(out_.tokens.size() - 1), ch});
    ++pos_;
  }

  [[nodiscard]] static char closer_of(char open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }
  [[nodiscard]] static char opener_of(char close) { return close == ')' ? '(' : close == ']' ? '[' : '{'; }
  [[nodiscard]] static int kind_of(char open) { return open == '(' ? 0 : open == '[' ? 1 : 2; }
  [[nodiscard]] std::uint32_t& open_count(char open) { return open_counts_[kind_of(open)]; }

  // push_open and pop_open keep `open_counts_` in step with `open_`. A change to the stack that
  // bypassed them would make close_group misjudge whether a closer has a match.
  void push_open(Open o) {
    ++open_count(o.ch);
    open_.push_back(o);
  }
  void pop_open() {
    // Must precede the pop, since it reads the delimiter from the entry about to go.
    --open_count(open_.back().ch);
    open_.pop_back();
  }

  // As the compiler recovers: a closer that fits no open group ends the
  // innermost one (an error for each such closer), one that fits an outer
  // group ends every group inside it (one error), and one with no group open
  // at all ends the lexing, since nothing after it can be trusted.
  void close_group(char ch) {
    last_punct_ = npos;
    std::uint32_t at = pos_++;
    if (open_.empty()) {
      // The compiler then reports this error alone of the delimiter ones.
      mismatched_.clear();
      error(std::string("unexpected closing delimiter: `") + ch + "`", at, at + 1);
      pos_ = n_;
      return;
    }
    // Counts per kind keep a closer that fits nothing from scanning the
    // whole stack: `(` × N then `]` × N must stay linear.
    std::size_t match = open_.size();
    if (open_count(opener_of(ch)) == 0) {
      match = 0;
    } else {
      while (match > 0 && closer_of(open_[match - 1].ch) != ch) --match;
    }
    if (match != open_.size()) {
      LexError& e = mismatched_.emplace_back();
      e.message = std::string("mismatched closing delimiter: `") + ch + "`";
      e.span.lo = at;
      e.span.hi = at + 1;
    }
    // Nothing fits, so only the innermost group is closed: in `(a]` the `]` ends the `(`.
    if (match == 0) match = open_.size();
    // Closes the matching group and those inside it. For `([)` with `match` at 1, both the `[` and
    // the `(` end at the same closer.
    while (open_.size() >= match) {
      finish_group(open_.back().index, at + 1);
      pop_open();
    }
  }

  void finish_group(std::uint32_t index, std::uint32_t hi) {
    LexToken& g = out_.tokens[index];
    // Counts all the tokens after the group's own, nested ones included; closers are not tokens.
    // In `(a (b))` the inner group gets 4 - 2 - 1 = 1 and the outer 4 - 0 - 1 = 3. The token after
    // a group is thus at index + len + 1.
    g.len = static_cast<std::uint32_t>(out_.tokens.size() - index - 1);
    g.hi = hi;
  }

  void close_unclosed() {
    if (open_.empty()) return;
    // One error at the end of the text, however many groups are open.
    error("this file contains an unclosed delimiter", n_, n_);
    while (!open_.empty()) {
      finish_group(open_.back().index, n_);
      pop_open();
    }
  }

  LexedSource& out_;
  std::string_view s_;
  std::uint32_t n_;
  int edition_;
  std::uint32_t pos_ = 0;
  // Index of the latest token if it is an ordinary punct with nothing after it yet, otherwise
  // npos. Code that emits a token or skips text must reset it, or the next punct would wrongly
  // mark the old one joint.
  std::uint32_t last_punct_ = npos;
  std::vector<Open> open_;
  std::uint32_t open_counts_[3] = {};  // open groups per delimiter kind
  // Held back until the walk is over, both for the order of errors and so that close_group can
  // still discard them.
  std::vector<LexError> mismatched_;
};

// The compiler lexes the text with a byte order mark removed and CRLF line
// ends turned into LF; spans and literals refer to that text.
[[nodiscard]] std::string lex_normalize(std::string_view source) {
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  std::string out;
  out.reserve(source.size());
  std::size_t i = 0;
  while (i < source.size()) {
    const void* cr = std::memchr(source.data() + i, '\r', source.size() - i);
    std::size_t j = cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - source.data()) : source.size();
    out.append(source.data() + i, j - i);
    if (j == source.size()) break;
    // Only a CR directly before an LF goes away. In `a\r\r\nb` the first CR is kept and the second
    // merges with the LF. Kept CRs are what the bare CR errors refer to.
    if (j + 1 < source.size() && source[j + 1] == '\n') {
      out += '\n';
      i = j + 2;
    } else {
      out += '\r';
      i = j + 1;
    }
  }
  return out;
}

// A quick check: true means the text is in normal form, while false only means it may not be and
// lex_nfc has to do the work.
bool lex_is_nfc(std::string_view s) {
  std::uint8_t last = 0;
  for (std::uint32_t p = 0; p < s.size();) {
    Decoded d = lex_decode(s, p);
    if (d.len == 0) break;
    p += d.len;
    // There are no combining marks below U+0300, so the class is 0 without a search.
    if (d.ch < 0x300) {
      last = 0;
      continue;
    }
    if (lex_in_table(nfc_maybe_not_ranges, d.ch)) return false;
    std::uint8_t ccc = lex_ccc(d.ch);
    // Marks after a starter must be in rising order of class. A mark of class 230 followed by one
    // of 220 is out of order, so the text needs sorting.
    if (ccc != 0 && last > ccc) return false;
    last = ccc;
  }
  return true;
}

std::string lex_nfc(std::string_view s) {
  if (lex_is_nfc(s)) return std::string(s);
  std::vector<char32_t> chars;
  for (std::uint32_t p = 0; p < s.size();) {
    Decoded d = lex_decode(s, p);
    if (d.len == 0) break;
    p += d.len;
    lex_decompose(d.ch, chars);
  }
  // Canonical order: each run of marks sorted by class, stably. A run may
  // be as long as the identifier, so a sort, not insertion.
  std::vector<std::pair<std::uint8_t, char32_t>> run;
  for (std::size_t i = 0; i < chars.size();) {
    if (lex_ccc(chars[i]) == 0) {
      ++i;
      continue;
    }
    // [i, j) becomes one run of marks between starters. Starters themselves stay in place, so a
    // mark cannot move from one base character to another.
    std::size_t j = i;
    run.clear();
    for (; j < chars.size(); ++j) {
      std::uint8_t cc = lex_ccc(chars[j]);
      if (cc == 0) break;
      run.emplace_back(cc, chars[j]);
    }
    // Stability matters: marks of the same class affect how each other is drawn, so their order
    // must be kept.
    std::stable_sort(run.begin(), run.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t k = 0; k < run.size(); ++k) chars[i + k] = run[k].second;
    i = j;
  }
  // Compose each mark with the last starter unless a mark of the same or a
  // higher class (or a starter) stands between them.
  std::vector<char32_t> out;
  std::size_t starter = npos;
  for (char32_t c : chars) {
    std::uint8_t cc = lex_ccc(c);
    if (starter != npos) {
      // True if nothing has been left between the last starter and `c`. A mark that composed was
      // not pushed to `out`, so it does not block the next one.
      bool adjacent = out.size() - 1 == starter;
      std::uint8_t last = lex_ccc(out.back());
      // If the last kept character is a mark of class 220, one of class 230 may still compose with
      // the starter, but another of 220 may not. A `last` of 0 with no adjacency means something
      // other than a mark stands between.
      if (adjacent || (last != 0 && last < cc)) {
        if (char32_t composed = lex_compose(out[starter], c)) {
          // The composite replaces the starter, so further characters can compose with the result.
          // This is how Hangul joins in two steps: lead and vowel first, then the trailing
          // consonant.
          out[starter] = composed;
          continue;
        }
      }
    }
    if (cc == 0) starter = out.size();
    out.push_back(c);
  }
  std::string result;
  for (char32_t c : out) lex_append_utf8(result, c);
  return result;
}

}  // namespace

bool is_xid_start(char32_t c) { return lex_is_id_start(c) && c != '_'; }
bool is_xid_continue(char32_t c) { return lex_is_id_continue(c); }
std::string nfc_normalize(std::string_view text) { return lex_nfc(text); }

bool is_pattern_white_space(char32_t c) {
  // The range from tab to CR also takes in the line feed, vertical tab and form feed.
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return lex_in_table(pattern_white_space_ranges, c);
}

std::string escape_debug(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::uint32_t p = 0; p < text.size();) {
    Decoded d = lex_decode(text, p);
    if (d.len == 0) break;
    switch (d.ch) {
      case '\0': out += "\\0"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      default:
        // Printable ASCII is copied without a table search. DEL, 0x7F, is outside this range and
        // goes to the table like any other character.
        if (d.ch >= 0x20 && d.ch < 0x7F) {
          out += static_cast<char>(d.ch);
        } else if (lex_in_table(debug_escaped_ranges, d.ch)) {
          out += "\\u{" + lex_hex(d.ch) + "}";
        } else {
          lex_append_utf8(out, d.ch);
        }
    }
    p += d.len;
  }
  return out;
}

void append_utf8(std::string& out, char32_t c) { lex_append_utf8(out, c); }

namespace {
// UTF-8 continuation bytes have the form 10xxxxxx; any other byte begins a character, so counting
// those counts characters.
[[nodiscard]] bool lex_is_lead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }
}  // namespace

LineIndex::LineIndex(std::string_view text) : text_(text) {
  starts_.push_back(0);
  // Each match moves `p` past its newline, to the start of the next line. A text that ends in a
  // newline therefore has an empty last line.
  for (const char* p = text.data(); (p = static_cast<const char*>(std::memchr(p, '\n', text.data() + text.size() - p)));) {
    ++p;
    starts_.push_back(static_cast<std::uint32_t>(p - text.data()));
  }
  chars_.reserve(text.size() / stride + 1);
  std::uint32_t count = 0;
  for (std::size_t p = 0; p < text.size(); ++p) {
    // `chars_[k]` is the number of characters that begin before byte `k * stride`. The extra entry
    // pushed after the loop is the total, which chars_before reads for offsets at or past the end.
    if (p % stride == 0) chars_.push_back(count);
    count += lex_is_lead(text[p]);
  }
  chars_.push_back(count);
}

std::uint32_t LineIndex::chars_before(std::uint32_t pos) const {
  if (pos >= text_.size()) return chars_.back() + (pos - static_cast<std::uint32_t>(text_.size()));
  // Rounds down to a sampled offset, so fewer than `stride` bytes are left to count by hand.
  std::uint32_t base = pos / stride * stride;
  std::uint32_t count = chars_[pos / stride];
  for (std::uint32_t p = base; p < pos; ++p) count += lex_is_lead(text_[p]);
  return count;
}

std::string_view LineIndex::line(std::uint32_t n) const {
  // Lines are numbered from 1; 0 and numbers past the last line give an empty view.
  if (n == 0 || n > starts_.size()) return {};
  std::uint32_t start = starts_[n - 1];
  // One byte before the next line's start is the newline, which is left out. The last line runs to
  // the end of the text.
  std::uint32_t end = n < starts_.size() ? starts_[n] - 1 : static_cast<std::uint32_t>(text_.size());
  return text_.substr(start, end - start);
}

std::uint32_t LineIndex::line_start(std::uint32_t n) const {
  if (n == 0) return 0;
  return n <= starts_.size() ? starts_[n - 1] : static_cast<std::uint32_t>(text_.size());
}

void LineIndex::position(std::uint32_t pos, std::uint32_t& line, std::uint32_t& col) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), pos);
  auto index = static_cast<std::uint32_t>(it - starts_.begin());  // >= 1: starts_[0] == 0
  line = index;
  col = 1 + chars_before(pos) - chars_before(starts_[index - 1]);
}

SourceSpan LineIndex::locate(std::uint32_t lo, std::uint32_t hi) const {
  auto size = static_cast<std::uint32_t>(text_.size());
  SourceSpan sp;
  // Offsets are clamped to the text, and `hi` is not allowed below `lo`. With a size of 5, (7, 9)
  // becomes (5, 5), and (3, 1) becomes (3, 3).
  sp.lo = lo < size ? lo : size;
  sp.hi = hi < sp.lo ? sp.lo : hi < size ? hi : size;
  position(sp.lo, sp.line, sp.col);
  position(sp.hi, sp.end_line, sp.end_col);
  return sp;
}

SourceSpan LineIndex::span_of(const LexedSource& lx, Span span) const {
  // A span is the index of a token in `lx.tokens`, as to_token_stream sets it. An index outside
  // the list is placed at the start of the text.
  if (span >= lx.tokens.size()) return locate(0, 0);
  return locate(lx.tokens[span].lo, lx.tokens[span].hi);
}

std::string_view LexedSource::token_text(std::uint32_t i) const {
  const LexToken& t = tokens[i];
  std::string_view s = std::string_view(text).substr(t.lo, t.hi - t.lo);
  switch (t.form) {
    // A punct's text comes from its `ch` and not from the source, because the puncts of a lifetime
    // or doc comment span the whole construct. The view then points into the token, so it lasts
    // only as long as the token stays where it is.
    case LexForm::plain: return t.kind == Kind::punct ? std::string_view(&t.ch, 1) : s;
    case LexForm::raw_ident: return s.substr(2);
    case LexForm::lifetime_name: return s.substr(1);
    case LexForm::raw_lifetime_name: return s.substr(3);
    case LexForm::doc_group: return "[";
    case LexForm::doc_name: return "doc";
    case LexForm::line_doc_text: return s.substr(3);
    case LexForm::block_doc_text: return s.substr(3, s.size() - 5);
  }
  return s;
}

bool LexedSource::is_ident(std::uint32_t i, std::string_view name) const {
  const LexToken& t = tokens[i];
  // Raw identifiers and lifetimes do not match even if their names do, so `r#derive` is not
  // `derive`. The comparison is by bytes, without normalisation.
  if (t.kind != Kind::ident) return false;
  // The derive finder asks this of every token: compare lengths first.
  if (t.form == LexForm::plain) {
    return t.hi - t.lo == name.size() && std::memcmp(text.data() + t.lo, name.data(), name.size()) == 0;
  }
  return t.form == LexForm::doc_name && name == "doc";
}

TokenStream to_token_stream(const LexedSource& lx, TokRange r) {
  TokenStream out;
  out.reserve(r.end - r.begin);
  for (std::uint32_t i = r.begin; i < r.end && i < lx.tokens.size(); ++i) {
    const LexToken& t = lx.tokens[i];
    Token& o = out.emplace_back();
    o.kind = t.kind;
    // The index refers to the full token list of `lx`, not to the new stream, so span_of works for
    // a stream made from any part of it.
    o.span = i;
    o.spacing = t.spacing;
    // Copied unchanged, which works because the stream is as flat as the list. It stays true only
    // if the range does not cut a group short.
    o.len = t.len;
    switch (t.kind) {
      case Kind::punct: o.ch = t.ch; break;
      case Kind::group: o.delim = t.ch == '(' ? Delim::paren : t.ch == '[' ? Delim::bracket : Delim::brace; break;
      case Kind::ident: {
        std::string_view name = lx.token_text(i);
        bool ascii = true;
        // ASCII is already in normal form, so for most names this test avoids both the
        // normalisation and a copy.
        for (char c : name) ascii &= static_cast<unsigned char>(c) < 0x80;
        // The compiler normalises identifiers, but not lifetimes.
        bool lifetime = t.form == LexForm::lifetime_name || t.form == LexForm::raw_lifetime_name;
        // Text the source holds is referred to, not copied: a derive nested
        // N deep converts its tokens N times.
        o.text = ascii || lifetime ? Str(name) : keep_text(lex_nfc(name));
        o.raw = t.form == LexForm::raw_ident || t.form == LexForm::raw_lifetime_name;
        break;
      }
      case Kind::literal:
        if (t.form == LexForm::line_doc_text || t.form == LexForm::block_doc_text) {
          // Doc text has no quotes in the source, so a string literal is built from it: the text
          // `say "hi"` becomes `"say \"hi\""`. Being new, that text has to be kept somewhere other
          // than `lx`.
          o.text = keep_text("\"" + escape_debug(lx.token_text(i)) + "\"");
        } else {
          // Taken as written, with its prefix, quotes and suffix.
          o.text = Str(lx.token_text(i));
        }
        break;
    }
  }
  return out;
}

TokenStream to_token_stream(const LexedSource& lx) {
  return to_token_stream(lx, {0, static_cast<std::uint32_t>(lx.tokens.size())});
}

LexedSource lex(std::string_view source, LexOptions options) {
  LexedSource out;
  // Offsets have 32 bits and npos stands for none, so the text must end below it. The margin
  // leaves room for look-ahead such as `p + 3` to pass the end without wrapping around.
  if (source.size() >= npos - 16) {
    LexError e;
    e.message = "file too large to lex";
    out.errors.push_back(std::move(e));
    return out;
  }
  // Comes before the UTF-8 check, so that the offset of a bad byte refers to the same text as the
  // other spans.
  out.text = lex_normalize(source);
  if (std::uint32_t bad = lex_invalid_utf8(out.text); bad != npos) {
    LexError e;
    e.message = "stream did not contain valid UTF-8";
    // An invalid text returns with no tokens and this single error, whose span covers the one byte
    // at `bad`.
    e.span = LineIndex(out.text).locate(bad, bad + 1);
    out.errors.push_back(std::move(e));
    return out;
  }
  Lexer lexer(out, options);
  lexer.run();
  if (!out.errors.empty()) {
    LineIndex lines(out.text);
    // Fills in lines and columns from the offsets the lexer recorded. The index costs a pass over
    // the text, so it is built only when there is an error to place.
    for (LexError& e : out.errors) e.span = lines.locate(e.span.lo, e.span.hi);
  }
  return out;
}

}  // namespace quillet
