#include "syntax/wire.h"

#include <cstring>

#include "syntax/literal.h"

namespace quillet::wire {
namespace {

enum : std::uint8_t { tag_ident = 0, tag_punct = 1, tag_string = 2, tag_open = 3, tag_close = 4, tag_parsed = 5,
                      tag_input_literal = 6, tag_derived_span = 7, tag_text = 8 };

// A bounds-checked reader: the buffer comes from the bridge, and a bug there
// must end in a message, not in a read past the end.
class Reader {
 public:
  Reader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
  [[nodiscard]] bool done() const { return at_ >= n_; }
  bool u8(std::uint8_t& v) {
    if (at_ + 1 > n_) return false;
    v = p_[at_++];
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (at_ > n_ || n_ - at_ < 4) return false;
    v = std::uint32_t(p_[at_]) | std::uint32_t(p_[at_ + 1]) << 8 | std::uint32_t(p_[at_ + 2]) << 16 |
        std::uint32_t(p_[at_ + 3]) << 24;
    at_ += 4;
    return true;
  }
  // A view into the buffer, which outlives the expansion it feeds.
  bool text(Str& s) {
    std::uint32_t len = 0;
    if (!u32(len) || n_ - at_ < len) return false;
    s = Str(reinterpret_cast<const char*>(p_ + at_), len);
    at_ += len;
    return true;
  }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t at_ = 0;
};

bool valid_punct(std::uint8_t c) {
  switch (c) {
    case '=': case '<': case '>': case '!': case '~': case '+': case '-': case '*': case '/': case '%': case '^':
    case '&': case '|': case '@': case '.': case ',': case ';': case ':': case '#': case '$': case '?': case '\'':
      return true;
    default:
      return false;
  }
}

void put_u32(TextBuf& out, std::uint32_t v) {
  char b[4] = {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
  out.append(Str(b, 4));
}
void put_text(TextBuf& out, Str s) {
  put_u32(out, static_cast<std::uint32_t>(s.size()));
  out.append(s);
}

Error malformed(const char* what) { return Error{concat("malformed token buffer: ", what)}; }

}  // namespace

Result<TokenStream> decode_input(const std::uint8_t* data, std::size_t len) {
  TokenStream ts;
  ts.reserve(len / 6);  // a record is at least three bytes, most are more
  Buf<std::uint32_t> open;
  Reader r(data, len);
  while (!r.done()) {
    std::uint8_t tag = 0, a = 0, b = 0;
    r.u8(tag);
    if (tag == tag_close) {
      if (open.empty()) return malformed("unbalanced group");
      ts[open.back()].len = static_cast<std::uint32_t>(ts.size() - open.back() - 1);
      open.pop_back();
      continue;
    }
    if (ts.size() >= first_derived) return malformed("too many tokens");
    Token t;
    t.span = static_cast<Span>(ts.size());
    switch (tag) {
      case tag_ident:
        t.kind = Kind::ident;
        if (!r.u8(a) || !r.text(t.text) || t.text.empty() || a > 1) return malformed("bad identifier");
        t.raw = a == 1;
        break;
      case tag_punct:
        t.kind = Kind::punct;
        if (!r.u8(a) || !r.u8(b) || !valid_punct(a) || b > 1) return malformed("bad punctuation");
        t.ch = static_cast<char>(a);
        t.spacing = b ? Spacing::joint : Spacing::alone;
        break;
      case tag_string:  // an input literal, verbatim
        t.kind = Kind::literal;
        t.lit = LitForm::input;
        if (!r.text(t.text) || t.text.empty()) return malformed("bad literal");
        break;
      case tag_open:
        t.kind = Kind::group;
        if (!r.u8(a) || a > 3) return malformed("bad delimiter");
        t.delim = static_cast<Delim>(a);
        open.push_back(static_cast<std::uint32_t>(ts.size()));
        break;
      default: return malformed("unknown record");
    }
    ts.push_back(t);
  }
  if (!open.empty()) return malformed("unclosed group");
  return ts;
}

Str encode_input(Tokens ts) {
  TextBuf out;
  Buf<std::uint32_t> ends;
  for (std::uint32_t i = 0; i < ts.size(); ++i) {
    for (; !ends.empty() && ends.back() == i; ends.pop_back()) out.push_back(char(tag_close));
    const Token& t = ts[i];
    switch (t.kind) {
      case Kind::ident: out.push_back(char(tag_ident)); out.push_back(char(t.raw)); put_text(out, t.text); break;
      case Kind::punct:
        out.push_back(char(tag_punct));
        out.push_back(t.ch);
        out.push_back(char(t.spacing == Spacing::joint));
        break;
      case Kind::literal: out.push_back(char(tag_string)); put_text(out, t.text); break;
      case Kind::group: out.push_back(char(tag_open)); out.push_back(char(t.delim)); ends.push_back(i + 1 + t.len); break;
    }
  }
  for (; !ends.empty(); ends.pop_back()) out.push_back(char(tag_close));
  return out.str();
}

namespace {

// One output record per token, written through a cursor into a buffer sized
// beforehand: the output is encoded once per expansion and must be cheap.
struct Writer {
  std::uint8_t* p;

  void u8(std::uint8_t v) { *p++ = v; }
  void u32(std::uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(p, &v, 4);
#else
    for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k) & 0xFF);
#endif
    p += 4;
  }
  void text(Str s) {
    u32(static_cast<std::uint32_t>(s.size()));
    bytes(s);
  }
  void bytes(Str s) {
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
  void close_text(Delim d) {
    u8(d == Delim::paren ? ')' : d == Delim::bracket ? ']' : '}');
    u8(' ');
  }
};

std::uint8_t opening(Delim d) { return d == Delim::paren ? '(' : d == Delim::bracket ? '[' : '{'; }

bool reused_literal(const Token& t) { return t.lit == LitForm::input && t.span < first_derived; }

QUILLET_HOT std::size_t record_size(const Token& t) {
  switch (t.kind) {
    case Kind::ident: return 10 + t.text.size();
    case Kind::punct: return 7;
    case Kind::literal: return reused_literal(t) ? 5 : 9 + t.text.size();
    case Kind::group: return 6 + 1;  // the opening, and its closing record
  }
  return 0;
}

}  // namespace

std::size_t output_size(Tokens ts, View<DerivedSpan> spans) {
  // Text runs are never longer than the records they replace.
  std::size_t size = 9 * std::size_t(spans.size());
  for (const Token& t : ts) size += record_size(t);
  return size;
}

namespace {

// Tokens that the bridge can have the compiler lex back from text into the
// very tokens it would build one by one: call-site spans throughout, and
// every token followed by a space, so that each punct, group delimiter and
// identifier comes back with the spacing a built one has. A joint punct is
// written touching the next punct of its group, which the compiler glues
// just as it glues built ones. Left out: literals (a string value's escapes
// and a negative number's sign would come back otherwise), raw and
// non-ASCII identifiers, invisible groups, and `'` (a lifetime or a char).
bool plain_ident(Str s) {
  if (s.empty() || (s[0] >= '0' && s[0] <= '9')) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

bool textual(Tokens ts, std::uint32_t i, std::uint32_t group_end) {
  const Token& t = ts[i];
  if (t.span != call_site) return false;
  switch (t.kind) {
    case Kind::ident: return !t.raw && plain_ident(t.text);
    case Kind::group: return t.delim != Delim::none;
    case Kind::literal: return false;
    case Kind::punct:
      if (t.ch == '\'') return false;
      if (t.spacing == Spacing::alone) return true;
      // Joint: the next token must be a punct of the same group, and the pair
      // must not open a comment.
      return i + 1 < group_end && ts[i + 1].kind == Kind::punct && ts[i + 1].span == call_site &&
             !(t.ch == '/' && (ts[i + 1].ch == '/' || ts[i + 1].ch == '*')) && !(t.ch == '*' && ts[i + 1].ch == '/');
  }
  return false;
}

// Runs shorter than this are cheaper built than lexed.
constexpr std::uint32_t shortest_text_run = 8;

}  // namespace

std::size_t encode_output(Tokens ts, View<DerivedSpan> spans, std::uint8_t* out) {
  Writer w{out};
  for (const DerivedSpan& d : spans) {
    w.u8(tag_derived_span);
    w.u32(d.located);
    w.u32(d.resolved);
  }
  const std::uint32_t n = ts.size();
  // whole[i]: the tokens from i to the end of its tree (a group's whole
  // contents) can all travel as text.
  Buf<std::uint8_t> whole;
  whole.append_zeroed(n);
  {
    // not_textual[k]: how many of the first k tokens cannot.
    Buf<std::uint32_t> not_textual;
    not_textual.append_zeroed(n + 1);
    Buf<std::uint32_t> ends;
    for (std::uint32_t i = 0; i < n; ++i) {
      for (; !ends.empty() && ends.back() <= i; ends.pop_back()) {}
      std::uint32_t group_end = ends.empty() ? n : ends.back();
      not_textual[i + 1] = not_textual[i] + (textual(ts, i, group_end) ? 0 : 1);
      if (ts[i].kind == Kind::group) ends.push_back(i + 1 + ts[i].len);
    }
    for (std::uint32_t i = 0; i < n; ++i) whole[i] = not_textual[i + ts[i].extent()] == not_textual[i];
  }
  Buf<std::uint32_t> ends;
  std::uint32_t i = 0;
  while (i < n) {
    for (; !ends.empty() && ends.back() == i; ends.pop_back()) w.u8(tag_close);
    const Token& t = ts[i];
    if (whole[i]) {
      // The longest run of whole trees among these siblings.
      std::uint32_t sibling_end = ends.empty() ? n : ends.back();
      std::uint32_t run_end = i;
      while (run_end < sibling_end && whole[run_end]) run_end += ts[run_end].extent();
      if (run_end - i >= shortest_text_run) {
        w.u8(tag_text);
        std::uint8_t* len_at = w.p;
        w.u32(0);
        std::uint8_t* text_at = w.p;
        // A leading space: text starting `#!` is never taken for a shebang.
        w.u8(' ');
        Buf<std::uint32_t> open;  // the groups open in the text, innermost last
        auto ends_at = [&](std::uint32_t k) { return !open.empty() && open.back() + 1 + ts[open.back()].len == k; };
        for (std::uint32_t k = i; k < run_end; ++k) {
          for (; ends_at(k); open.pop_back()) w.close_text(ts[open.back()].delim);
          const Token& r = ts[k];
          switch (r.kind) {
            case Kind::ident: w.bytes(r.text); w.u8(' '); break;
            case Kind::punct: w.u8(static_cast<std::uint8_t>(r.ch)); if (r.spacing == Spacing::alone) w.u8(' '); break;
            case Kind::group: w.u8(opening(r.delim)); w.u8(' '); open.push_back(k); break;
            case Kind::literal: break;  // never textual
          }
        }
        for (; !open.empty(); open.pop_back()) w.close_text(ts[open.back()].delim);
        Writer{len_at}.u32(static_cast<std::uint32_t>(w.p - text_at));
        i = run_end;
        continue;
      }
    }
    switch (t.kind) {
      case Kind::ident:
        w.u8(tag_ident);
        w.u32(t.span);
        w.u8(t.raw);
        w.text(t.text);
        break;
      case Kind::punct:
        w.u8(tag_punct);
        w.u32(t.span);
        w.u8(static_cast<std::uint8_t>(t.ch));
        w.u8(t.spacing == Spacing::joint);
        break;
      case Kind::literal:
        if (reused_literal(t)) {
          w.u8(tag_input_literal);
          w.u32(t.span);
        } else {
          w.u8(t.lit == LitForm::value ? tag_string : tag_parsed);
          w.u32(t.span);
          w.text(t.text);
        }
        break;
      case Kind::group:
        w.u8(tag_open);
        w.u32(t.span);
        w.u8(static_cast<std::uint8_t>(t.delim));
        ends.push_back(i + 1 + t.len);
        break;
    }
    ++i;
  }
  for (; !ends.empty(); ends.pop_back()) w.u8(tag_close);
  return static_cast<std::size_t>(w.p - out);
}

}  // namespace quillet::wire
