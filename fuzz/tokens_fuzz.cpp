// libFuzzer target, structure-aware: each byte picks a Rust word (see
// rust_tokens.h), and the text they make goes through the whole path of
// quillet-expand, each derive checked against the C entry. Seeds are real
// items spelt in those words (make_seeds).
#include <cstddef>
#include <cstdint>
#include <string>

#include "rust_tokens.h"
#include "whole_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text;
  text.reserve(size * 4);
  for (std::size_t i = 0; i < size; ++i) {
    text += quillet::fuzz::rust_words[data[i] % quillet::fuzz::rust_word_count];
    text += ' ';
  }
  quillet::fuzz::check_whole_path(text);
  return 0;
}
