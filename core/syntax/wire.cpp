#include "syntax/wire.h"

#include <cstring>

namespace quillet::wire {
namespace {

enum : std::uint8_t { tag_ident = 0, tag_punct = 1, tag_string = 2, tag_open = 3, tag_close = 4, tag_parsed = 5,
                      tag_input_literal = 6 };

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
  bool text(std::string& s) {
    std::uint32_t len = 0;
    if (!u32(len) || n_ - at_ < len) return false;
    s.assign(reinterpret_cast<const char*>(p_ + at_), len);
    at_ += len;
    return true;
  }

 private:
  const std::uint8_t* p_;
  std::size_t n_;
  std::size_t at_ = 0;
};

bool valid_punct(std::uint8_t c) { return c != 0 && std::strchr("=<>!~+-*/%^&|@.,;:#$?'", c) != nullptr; }

void put_u32(std::string& out, std::uint32_t v) {
  char b[4] = {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
  out.append(b, 4);
}
void put_text(std::string& out, const std::string& s) {
  put_u32(out, static_cast<std::uint32_t>(s.size()));
  out += s;
}

Error malformed(const char* what) { return Error{std::string("malformed token buffer: ") + what}; }

}  // namespace

Result<TokenStream> decode_input(const std::uint8_t* data, std::size_t len) {
  TokenStream ts;
  std::vector<std::uint32_t> open;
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
    if (ts.size() >= mixed_site) return malformed("too many tokens");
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
    ts.push_back(std::move(t));
  }
  if (!open.empty()) return malformed("unclosed group");
  return ts;
}

std::string encode_input(const TokenStream& ts) {
  std::string out;
  std::vector<std::uint32_t> ends;
  for (std::uint32_t i = 0; i < ts.size(); ++i) {
    for (; !ends.empty() && ends.back() == i; ends.pop_back()) out += char(tag_close);
    const Token& t = ts[i];
    switch (t.kind) {
      case Kind::ident: out += char(tag_ident); out += char(t.raw); put_text(out, t.text); break;
      case Kind::punct: out += char(tag_punct); out += t.ch; out += char(t.spacing == Spacing::joint); break;
      case Kind::literal: out += char(tag_string); put_text(out, t.text); break;
      case Kind::group: out += char(tag_open); out += char(t.delim); ends.push_back(i + 1 + t.len); break;
    }
  }
  for (; !ends.empty(); ends.pop_back()) out += char(tag_close);
  return out;
}

void encode_output(const TokenStream& ts, std::string& out) {
  std::vector<std::uint32_t> ends;
  for (std::uint32_t i = 0; i < ts.size(); ++i) {
    for (; !ends.empty() && ends.back() == i; ends.pop_back()) out += char(tag_close);
    const Token& t = ts[i];
    switch (t.kind) {
      case Kind::ident:
        out += char(tag_ident);
        put_u32(out, t.span);
        out += char(t.raw);
        put_text(out, t.text);
        break;
      case Kind::punct:
        out += char(tag_punct);
        put_u32(out, t.span);
        out += t.ch;
        out += char(t.spacing == Spacing::joint);
        break;
      case Kind::literal:
        if (t.lit == LitForm::input && t.span < mixed_site) {
          out += char(tag_input_literal);
          put_u32(out, t.span);
        } else {
          out += char(t.lit == LitForm::value ? tag_string : tag_parsed);
          put_u32(out, t.span);
          put_text(out, t.text);
        }
        break;
      case Kind::group:
        out += char(tag_open);
        put_u32(out, t.span);
        out += char(t.delim);
        ends.push_back(i + 1 + t.len);
        break;
    }
  }
  for (; !ends.empty(); ends.pop_back()) out += char(tag_close);
}

}  // namespace quillet::wire
