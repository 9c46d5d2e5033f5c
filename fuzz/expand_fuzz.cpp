// libFuzzer target: Rust source text through the whole path of
// quillet-expand (lex, find derives, expand, render), each derive checked
// against the C entry on the same item.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "whole_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillet::fuzz::check_whole_path(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
