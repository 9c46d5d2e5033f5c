#include "syntax/wire.h"

#include <cstring>

#include "syntax/literal.h"
#include "syntax/wire_table.h"

namespace quillet::wire {
namespace wire_detail {

#define QUILLET_WIRE_CONSTANT(name, value) inline constexpr std::uint32_t name = value;
namespace table {
QUILLET_WIRE_TABLE(QUILLET_WIRE_CONSTANT)
}  // namespace table
#undef QUILLET_WIRE_CONSTANT

constexpr std::uint8_t version = table::VERSION;
enum : std::uint8_t { in_ident = table::IN_IDENT, in_punct = table::IN_PUNCT, in_literal = table::IN_LITERAL,
                      in_open = table::IN_OPEN, in_close = table::IN_CLOSE };
enum : std::uint8_t { out_ident = table::OUT_IDENT, out_punct = table::OUT_PUNCT, out_string = table::OUT_STRING,
                      out_parsed = table::OUT_PARSED_LITERAL, out_input_token = table::OUT_INPUT_TOKEN,
                      out_group = table::OUT_GROUP, out_derived_span = table::OUT_DERIVED_SPAN,
                      out_group_body = table::OUT_GROUP_BODY, out_output = table::OUT_OUTPUT };
// The core's own values are the wire's, so that they cross as they are.
static_assert(table::PARENTHESIS == std::uint8_t(Delim::paren) && table::BRACKET == std::uint8_t(Delim::bracket) &&
              table::BRACE == std::uint8_t(Delim::brace) && table::NONE == std::uint8_t(Delim::none));
static_assert(table::CALL_SITE == call_site && table::MIXED_SITE == mixed_site &&
              table::FIRST_DERIVED == first_derived);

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

// The tokens a buffer's records make, counted from their tags and lengths
// alone, so that the stream is reserved at what the input needs: a long
// literal is one token, however many bytes it takes. A malformed record
// ends the count; decoding then refuses it.
std::size_t token_count(const std::uint8_t* p, std::size_t n) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < n;) {
    std::uint8_t tag = p[at];
    std::size_t head = tag == in_ident ? 6 : tag == in_literal ? 5 : tag == in_punct ? 3 : tag == in_open ? 2 : 1;
    if (n - at < head) break;
    if (tag == in_ident || tag == in_literal) {
      const std::uint8_t* len = p + at + head - 4;
      head += std::uint32_t(len[0]) | std::uint32_t(len[1]) << 8 | std::uint32_t(len[2]) << 16 | std::uint32_t(len[3]) << 24;
    }
    count += tag == in_close ? 0 : 1;
    at = n - at < head ? n : at + head;
  }
  return count;
}

Error malformed(const char* what) { return Error{concat("malformed token buffer: ", what)}; }

}  // namespace wire_detail

Result<TokenStream> decode_input(const std::uint8_t* data, std::size_t len) {
  using namespace wire_detail;
  if (len == 0 || data[0] != version) return malformed("another version of the byte form");
  ++data;
  --len;
  TokenStream ts;
  // A small input is reserved for at once: a record is at least three
  // bytes, most are more. A large one is counted, as one long literal
  // would otherwise reserve five times its size.
  ts.reserve(len < (std::size_t(64) << 10) ? len / 6 : token_count(data, len));
  Buf<std::uint32_t> open;
  Reader r(data, len);
  while (!r.done()) {
    std::uint8_t tag = 0, a = 0, b = 0;
    r.u8(tag);
    if (tag == in_close) {
      if (open.empty()) return malformed("unbalanced group");
      ts[open.back()].len = static_cast<std::uint32_t>(ts.size() - open.back() - 1);
      open.pop_back();
      continue;
    }
    if (ts.size() >= first_derived) return malformed("too many tokens");
    Token t;
    t.span = static_cast<Span>(ts.size());
    t.from_input = true;
    switch (tag) {
      case in_ident:
        t.kind = Kind::ident;
        if (!r.u8(a) || !r.text(t.text) || t.text.empty() || a > 1) return malformed("bad identifier");
        t.raw = a == 1;
        break;
      case in_punct:
        t.kind = Kind::punct;
        if (!r.u8(a) || !r.u8(b) || !valid_punct(a) || b > 1) return malformed("bad punctuation");
        t.ch = static_cast<char>(a);
        t.spacing = b ? Spacing::joint : Spacing::alone;
        break;
      case in_literal:  // verbatim
        t.kind = Kind::literal;
        t.lit = LitForm::input;
        if (!r.text(t.text) || t.text.empty()) return malformed("bad literal");
        break;
      case in_open:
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
  using namespace wire_detail;
  TextBuf out;
  out.push_back(char(version));
  Buf<std::uint32_t> ends;
  for (std::uint32_t i = 0; i < ts.size(); ++i) {
    for (; !ends.empty() && ends.back() == i; ends.pop_back()) out.push_back(char(in_close));
    const Token& t = ts[i];
    switch (t.kind) {
      case Kind::ident: out.push_back(char(in_ident)); out.push_back(char(t.raw)); put_text(out, t.text); break;
      case Kind::punct:
        out.push_back(char(in_punct));
        out.push_back(t.ch);
        out.push_back(char(t.spacing == Spacing::joint));
        break;
      case Kind::literal: out.push_back(char(in_literal)); put_text(out, t.text); break;
      case Kind::group: out.push_back(char(in_open)); out.push_back(char(t.delim)); ends.push_back(i + 1 + t.len); break;
    }
  }
  for (; !ends.empty(); ends.pop_back()) out.push_back(char(in_close));
  return out.str();
}

namespace wire_detail {

// One output record per token, written through a cursor into a buffer sized
// beforehand: the output is encoded once per expansion and must be cheap.
// `output_size` is what bounds it; the checked builds check every write.
struct Writer {
  std::uint8_t* p;
  std::uint8_t* end;

  void room([[maybe_unused]] std::size_t n) const { QUILLET_CHECK(n <= static_cast<std::size_t>(end - p)); }
  void u8(std::uint8_t v) {
    room(1);
    *p++ = v;
  }
  static void put_u32(std::uint8_t* at, std::uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(at, &v, 4);
#else
    for (int k = 0; k < 4; ++k) at[k] = static_cast<std::uint8_t>(v >> (8 * k) & 0xFF);
#endif
  }
  void u32(std::uint32_t v) {
    room(4);
    put_u32(p, v);
    p += 4;
  }
  // Room for a u32 written later (a count known once the records follow).
  std::uint8_t* skip_u32() {
    room(4);
    std::uint8_t* at = p;
    p += 4;
    return at;
  }
  QUILLET_HOT void text(Str s) {
    u32(static_cast<std::uint32_t>(s.size()));
    room(s.size());
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    p += s.size();
  }
};

QUILLET_HOT std::size_t record_size(const Token& t) {
  switch (t.kind) {
    case Kind::ident: return 10 + t.text.size();
    case Kind::punct: return 7;
    case Kind::literal: return 9 + t.text.size();
    case Kind::group: return 10 + 1;  // its body's head, and the record in its parent
  }
  return 0;
}

#if defined(QUILLET_CHECKED)
// Whether `t` is, but for what it contains, the input token whose id it
// carries as its span: what `from_input` promises, checked in the checked
// builds. A literal from the input is always its own token.
bool copies_input(const Token& t, Tokens input) {
  if (t.span >= input.size()) return false;
  const Token& in = input[t.span];
  if (in.kind != t.kind) return false;
  switch (t.kind) {
    case Kind::ident: return in.raw == t.raw && in.text == t.text;
    case Kind::punct: return in.ch == t.ch && in.spacing == t.spacing;
    case Kind::literal: return t.lit == LitForm::input;
    case Kind::group: return in.delim == t.delim && in.len == t.len;
  }
  return false;
}
#endif

// Which output trees are copies of input trees: a token is one when it
// came from the input unchanged (`from_input`), and a group when each of
// its tokens did and their ids follow one another. Counted once over the
// whole stream, so that deep nesting stays linear (`differs[k]` is how many
// of the first k tokens break that), and only once a group may be a copy:
// most expansions copy none.
class Copies {
 public:
  Copies(Tokens ts, Tokens input) : ts_(ts), input_(input), input_size_(input.size()) {}

  // Whether the tree at `i` is written as a copy. A punct alone is as cheap
  // to make again. Most output tokens are made, not copied: that much is
  // asked inline.
  QUILLET_HOT bool copied(std::uint32_t i) {
    const Token& t = ts_[i];
    return t.kind != Kind::punct && t.from_input && t.span < input_size_ && copied_at(i);
  }

 private:
  bool copied_at(std::uint32_t i) {
    const Token& t = ts_[i];
    QUILLET_CHECK(copies_input(t, input_));
    if (t.kind != Kind::group) return true;
    if (differs_.empty()) count_differences();
    return differs_[i + 1 + t.len] == differs_[i + 1];
  }

  void count_differences() {
    const std::uint32_t n = ts_.size();
    differs_.append_zeroed(n + 1);
    for (std::uint32_t i = 0; i < n; ++i) {
      QUILLET_CHECK(!ts_[i].from_input || copies_input(ts_[i], input_));
      bool follows = i == 0 || ts_[i].span == ts_[i - 1].span + 1;
      differs_[i + 1] = differs_[i] + (ts_[i].from_input && follows ? 0 : 1);
    }
  }

  Tokens ts_;
  Tokens input_;
  std::uint32_t input_size_;
  Buf<std::uint32_t> differs_;
};

// The records of the trees in [begin, end), the direct children of one
// group or of the output, after their count. The writer is a local copy,
// which the compiler keeps in a register while the records are written.
void write_trees(Writer& writer, Tokens ts, std::uint32_t begin, std::uint32_t end, Copies& copies) {
  Writer w = writer;
  std::uint8_t* count_at = w.skip_u32();
  std::uint32_t count = 0;
  for (std::uint32_t i = begin; i < end; i += ts[i].extent(), ++count) {
    const Token t = ts[i];
    if (copies.copied(i)) {
      w.u8(out_input_token);
      w.u32(t.span);
      continue;
    }
    switch (t.kind) {
      case Kind::ident:
        w.u8(out_ident);
        w.u32(t.span);
        w.u8(t.raw);
        w.text(t.text);
        break;
      case Kind::punct:
        w.u8(out_punct);
        w.u32(t.span);
        w.u8(static_cast<std::uint8_t>(t.ch));
        w.u8(t.spacing == Spacing::joint);
        break;
      case Kind::literal:
        // An input literal is always copied (above), unless its span is not
        // an input id.
        w.u8(t.lit == LitForm::value ? out_string : out_parsed);
        w.u32(t.span);
        w.text(t.text);
        break;
      case Kind::group: w.u8(out_group); break;  // its body came before
    }
  }
  Writer::put_u32(count_at, count);
  writer = w;
}

}  // namespace wire_detail

std::size_t output_size(Tokens ts, View<DerivedSpan> spans) {
  using namespace wire_detail;
  std::size_t size = 9 * std::size_t(spans.size()) + 5;
  for (const Token& t : ts) size += record_size(t);
  return size;
}

std::size_t encode_output(Tokens ts, View<DerivedSpan> spans, Tokens input, std::uint8_t* out, std::size_t capacity) {
  using namespace wire_detail;
  Writer w{out, out + capacity};
  for (const DerivedSpan& d : spans) {
    w.u8(out_derived_span);
    w.u32(d.located);
    w.u32(d.resolved);
  }
  // The groups written out, not copied nor inside a copy, in stream order.
  Copies copies(ts, input);
  const std::uint32_t n = ts.size();
  Buf<std::uint32_t> groups;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (ts[i].kind != Kind::group) continue;
    if (copies.copied(i)) {
      i += ts[i].len;
      continue;
    }
    groups.push_back(i);
  }
  // Each group's body before its parent's, the last group first: so every
  // group is made before the body that holds it, and the bridge takes a
  // body's groups, in order, from the top of a stack of those made.
  for (std::uint32_t k = groups.size(); k-- > 0;) {
    const Token& g = ts[groups[k]];
    w.u8(out_group_body);
    w.u32(g.span);
    w.u8(static_cast<std::uint8_t>(g.delim));
    write_trees(w, ts, groups[k] + 1, groups[k] + 1 + g.len, copies);
  }
  w.u8(out_output);
  write_trees(w, ts, 0, n, copies);
  return static_cast<std::size_t>(w.p - out);
}

}  // namespace quillet::wire
