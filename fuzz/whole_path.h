// The whole path of quillet-expand on one source text, for the fuzz
// targets: lex, find the derives, expand each through the core and render
// every diagnostic and every expansion. Each derive is also expanded through
// the C entry, the proc macro's path, and the two must agree byte for byte.
// Any disagreement or broken invariant traps, so that libFuzzer keeps the
// input as a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "read/derives.h"
#include "report/diagnostic.h"
#include "lexer/lex.h"
#include "lexer/source_text.h"
#include "lib.h"
#include "base/arena.h"
#include "syntax/wire.h"

namespace quillet::fuzz {

inline void require(bool ok) {
  if (!ok) __builtin_trap();
}

// Every span inside the text, every group's entries inside its parent.
inline void check_lexed(const LexedSource& lx) {
  auto size = static_cast<std::uint32_t>(lx.text.size());
  auto n = static_cast<std::uint32_t>(lx.tokens.size());
  std::vector<std::uint32_t> ends;  // end index of each enclosing group
  for (std::uint32_t i = 0; i < n; ++i) {
    while (!ends.empty() && ends.back() == i) ends.pop_back();
    const LexToken& t = lx.tokens[i];
    require(t.lo <= t.hi && t.hi <= size);
    if (t.kind == Kind::group) {
      std::uint32_t end = i + 1 + t.len;
      require(end <= n && (ends.empty() || end <= ends.back()));
      ends.push_back(end);
    } else {
      require(t.len == 0);
    }
    (void)lx.token_text(i);  // in bounds, or the sanitizer reports it
  }
  for (const LexError& e : lx.errors) require(e.span.lo <= e.span.hi && e.span.hi <= size);
}

// The output of the C entry for `input`: status, then the bytes.
inline std::string through_c_entry(Tokens input, int& status) {
  Str wire = wire::encode_input(input);
  std::uint8_t* out = nullptr;
  std::size_t len = 0;
  status = quillet_derive(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size(), &out, &len);
  std::string bytes(reinterpret_cast<const char*>(out), len);
  quillet_free(out, len);
  return bytes;
}

// The bytes the C entry hands over for `e`, expanded from `input`.
inline std::string encoded(const Expansion& e, Tokens input) {
  std::string bytes(wire::output_size(e.tokens, e.spans), '\0');
  bytes.resize(wire::encode_output(e.tokens, e.spans, input, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  return bytes;
}

// The same tokens but for their spans (a derive input's spans are lexed
// token indices, the wire's are positions in the input).
inline bool same_tokens(Tokens a, Tokens b) {
  if (a.size() != b.size()) return false;
  for (std::uint32_t i = 0; i < a.size(); ++i) {
    const Token& x = a[TokenIndex(i)];
    const Token& y = b[TokenIndex(i)];
    if (x.kind != y.kind || std::string_view(x.text) != std::string_view(y.text) || x.len != y.len ||
        x.delim != y.delim || x.spacing != y.spacing || x.lit != y.lit || x.raw != y.raw || x.ch != y.ch) {
      return false;
    }
  }
  return true;
}

inline void check_whole_path(std::string_view source, int edition = 2021) {
  ToolArena arena;
  LexedSource lx = lex(source, {edition});
  check_lexed(lx);
  std::string rendered;
  std::optional<cli::SourceLines> lines;
  auto show = [&](const SourceSpan& sp, std::string message) {
    if (!lines) lines.emplace(lx.text);
    cli::Diagnostic d;
    d.message = std::move(message);
    d.span = sp;
    rendered += cli::render(d, "fuzz.rs", *lines, rendered.size() % 2 == 1);
  };
  if (!lx.errors.empty()) {
    for (const LexError& e : lx.errors) show(e.span, e.message);
    return;
  }
  LineIndex index(lx.text);
  for (const cli::DeriveSite& site : cli::find_derives(lx)) {
    require(site.item.begin <= site.item.end && site.item.end.index <= lx.tokens.size());
    show(site.path_span, "derive");
    if (site.kind.empty()) continue;
    // The tool's call, then the proc macro's path on the same item: the wire
    // round trip of the input, the C entry, and its bytes.
    TokenStream input = cli::derive_input(lx, site);
    Expansion e = derive_error(input);
    int status = 0;
    std::string c_out = through_c_entry(input, status);
    Str wire_input = wire::encode_input(input);
    Result<TokenStream> decoded = wire::decode_input(reinterpret_cast<const std::uint8_t*>(wire_input.data()),
                                                     wire_input.size());
    require(decoded.ok());
    Expansion again = derive_error(decoded.value());
    if (e.panicked) {
      require(again.panicked && status == 1 && c_out == std::string_view(e.panic_message));
      continue;
    }
    require(!again.panicked && status == 0 && same_tokens(e.tokens, again.tokens) && c_out == encoded(again, decoded.value()));
    int shown = 0;
    for (const Token& t : e.tokens) {
      Span at = e.located(t.span);
      if (at.index < lx.tokens.size() && shown++ < 8) show(index.span_of(lx, at), "span");
    }
    rendered += to_source(e.tokens);
  }
}

}  // namespace quillet::fuzz
