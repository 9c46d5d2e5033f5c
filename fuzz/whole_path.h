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

#include "derives.h"
#include "diagnostic.h"
#include "lexer/lex.h"
#include "lexer/source_text.h"
#include "lib.h"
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
inline std::string through_c_entry(const TokenStream& input, int& status) {
  std::string wire = wire::encode_input(input);
  std::uint8_t* out = nullptr;
  std::size_t len = 0;
  status = quillet_derive(reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size(), &out, &len);
  std::string bytes(reinterpret_cast<const char*>(out), len);
  quillet_free(out, len);
  return bytes;
}

inline void check_whole_path(std::string_view source, int edition = 2021) {
  LexedSource lx = lex(source, {edition});
  check_lexed(lx);
  std::string rendered;
  std::optional<cli::SourceLines> lines;
  auto show = [&](const SourceSpan& sp, std::string message) {
    if (!lines) lines.emplace(lx.text);
    cli::Diagnostic d;
    d.message = std::move(message);
    d.span = sp;
    rendered += cli::render(d, "fuzz.rs", *lines);
  };
  if (!lx.errors.empty()) {
    for (const LexError& e : lx.errors) show(e.span, e.message);
    return;
  }
  TextArena arena;
  ArenaScope scope(arena);
  TokenStream file = to_token_stream(lx);
  require(file.size() == lx.tokens.size());
  LineIndex index(lx.text);
  for (const cli::DeriveSite& site : cli::find_derives(lx)) {
    require(site.item.begin <= site.item.end && site.item.end <= file.size());
    for (TokRange r : site.input_parts) require(site.item.begin <= r.begin && r.begin <= r.end && r.end <= site.item.end);
    show(site.path_span, "derive");
    if (site.kind.empty()) continue;
    TokenStream input = cli::derive_input(file, site);
    // Spans of the C entry are positions in its input.
    std::vector<Span> position(file.size(), npos);
    for (std::uint32_t k = 0; k < input.size(); ++k) position[input[k].span] = k;
    Expansion e = derive_error(input);
    int status = 0;
    std::string c_out = through_c_entry(input, status);
    if (e.panicked) {
      require(status == 1 && c_out == e.panic_message);
      continue;
    }
    require(status == 0);
    TokenStream renumbered = e.tokens;
    int shown = 0;
    for (Token& t : renumbered) {
      if (t.span >= file.size()) continue;
      require(position[t.span] != npos);
      if (shown++ < 8) show(index.span_of(lx, t.span), "span");
      t.span = position[t.span];
    }
    std::string bytes;
    wire::encode_output(renumbered, bytes);
    require(bytes == c_out);
    rendered += to_source(e.tokens);
  }
}

}  // namespace quillet::fuzz
