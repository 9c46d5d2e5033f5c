// libFuzzer target: arbitrary bytes through the lexer, in the edition the
// first byte picks. Every span must lie in the text and every group's
// entries inside its parent, and the line index must place every span.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "whole_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  quillet::ToolArena arena;
  static constexpr int editions[] = {2015, 2018, 2021, 2024};
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  quillet::LexedSource lx = quillet::lex(text, {editions[data[0] % 4]});
  quillet::fuzz::check_lexed(lx);
  quillet::LineIndex lines(lx.text);
  for (const quillet::LexToken& t : lx.tokens) {
    quillet::SourceSpan sp = lines.locate(t.lo, t.hi);
    quillet::fuzz::require(sp.line <= sp.end_line && sp.line >= 1 && sp.col >= 1);
  }
  quillet::fuzz::require(quillet::to_token_stream(lx).size() == lx.tokens.size());
  return 0;
}
