// Test fixtures: a small tokenizer for Rust-like text, enough to write
// derive inputs inline. Every token gets the span id of its position in the
// stream, so a test can name a span by counting tokens. The text is kept in
// the thread's arena, so the source may be a temporary.
// Kept beside the real lexer on purpose: it writes invisible groups as
// `« »`, which no source text can, and numbers tokens as the wire does.
#pragma once

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/arena.h"
#include "base/opt.h"
#include "syntax/token.h"

namespace quillet {

inline std::ostream& operator<<(std::ostream& os, Str s) { return os.write(s.data(), static_cast<std::streamsize>(s.size())); }

}  // namespace quillet

namespace quillet::test {

// The arena the tests allocate from, installed for the whole run.
inline ToolArena arena;

inline std::string str(Str s) { return {s.data(), s.size()}; }
inline std::optional<std::string> str(Opt<Str> s) {
  if (!s) return std::nullopt;
  return str(*s);
}

inline TokenStream tokens(std::string_view src) {
  TokenStream out;
  std::vector<std::uint32_t> open;
  auto is_id = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); };
  auto push = [&](Kind k) -> Token& {
    Token& t = out.emplace_back();
    t.kind = k;
    t.span = static_cast<Span>(out.size() - 1);
    t.from_input = true;  // as the decoder gives them
    return t;
  };
  std::size_t i = 0;
  while (i < src.size()) {
    char c = src[i];
    if (std::isspace(static_cast<unsigned char>(c))) { ++i; continue; }
    if (c == '(' || c == '[' || c == '{') {
      open.push_back(static_cast<std::uint32_t>(out.size()));
      push(Kind::group).delim = c == '(' ? Delim::paren : c == '[' ? Delim::bracket : Delim::brace;
      ++i;
      continue;
    }
    if (c == ')' || c == ']' || c == '}') {
      out[open.back()].len = static_cast<std::uint32_t>(out.size() - open.back() - 1);
      open.pop_back();
      ++i;
      continue;
    }
    // «» marks an invisible group, as macro_rules makes for `$ty` and friends.
    if (src.substr(i, 2) == "\xc2\xab") { open.push_back(static_cast<std::uint32_t>(out.size())); push(Kind::group).delim = Delim::none; i += 2; continue; }
    if (src.substr(i, 2) == "\xc2\xbb") { out[open.back()].len = static_cast<std::uint32_t>(out.size() - open.back() - 1); open.pop_back(); i += 2; continue; }
    std::size_t start = i;
    auto starts_raw_string = [&](std::size_t j) {
      while (j < src.size() && src[j] == '#') ++j;
      return j < src.size() && src[j] == '"';
    };
    bool raw_str = c == 'r' && starts_raw_string(i + 1);
    if (c == 'r' && src.substr(i, 2) == "r#" && i + 2 < src.size() && is_id(src[i + 2]) && src[i + 2] != '"') {
      i += 2;
      while (i < src.size() && is_id(src[i])) ++i;
      Token& t = push(Kind::ident);
      t.text = keep_text(src.substr(start + 2, i - start - 2));
      t.raw = true;
      continue;
    }
    bool prefixed = (c == 'b' || c == 'c') && i + 1 < src.size() &&
                    (src[i + 1] == '"' || src[i + 1] == '\'' || (src[i + 1] == 'r' && starts_raw_string(i + 2)));
    if (raw_str || prefixed) {
      // raw and prefixed literals: scan to the matching quote and hashes
      std::size_t j = i;
      while (j < src.size() && src[j] != '"' && src[j] != '\'' && src[j] != '#') ++j;
      std::size_t hashes = 0;
      while (j < src.size() && src[j] == '#') { ++hashes; ++j; }
      char q = src[j];
      bool raw = src.substr(i, j - i).find('r') != std::string_view::npos;
      ++j;
      while (j < src.size()) {
        if (!raw && src[j] == '\\') { j += 2; continue; }
        if (src[j] == q && src.substr(j + 1, hashes) == std::string(hashes, '#')) { j += 1 + hashes; break; }
        ++j;
      }
      push(Kind::literal).text = keep_text(src.substr(i, j - i));
      i = j;
      continue;
    }
    if (c == '"') {
      std::size_t j = i + 1;
      while (j < src.size() && src[j] != '"') j += src[j] == '\\' ? 2 : 1;
      push(Kind::literal).text = keep_text(src.substr(i, j + 1 - i));
      i = j + 1;
      continue;
    }
    if (c == '\'' && i + 2 < src.size() && (src[i + 2] == '\'' || src[i + 1] == '\\')) {
      std::size_t j = i + 1;
      while (j < src.size() && src[j] != '\'') j += src[j] == '\\' ? 2 : 1;
      push(Kind::literal).text = keep_text(src.substr(i, j + 1 - i));
      i = j + 1;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      while (i < src.size() && is_id(src[i])) ++i;
      push(Kind::literal).text = keep_text(src.substr(start, i - start));
      continue;
    }
    if (is_id(c)) {
      while (i < src.size() && is_id(src[i]) && src.substr(i, 2) != "\xc2\xbb") ++i;
      push(Kind::ident).text = keep_text(src.substr(start, i - start));
      continue;
    }
    Token& t = push(Kind::punct);
    t.ch = c;
    ++i;
    // Joint when another operator character follows at once, as the compiler
    // spaces them (a lifetime's quote counts).
    std::string_view ops = "=<>!~+-*/%^&|@.,;:#$?'";
    bool lifetime = c == '\'';
    t.spacing = (lifetime || (i < src.size() && ops.find(src[i]) != std::string_view::npos)) ? Spacing::joint : Spacing::alone;
  }
  return out;
}

}  // namespace quillet::test
