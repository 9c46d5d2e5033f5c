// The entry of the core: one derive input in, one expansion out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "syntax/token.h"

namespace quillet {

struct Expansion {
  bool panicked = false;
  TokenStream tokens;         // the generated code or the compile error
  std::string panic_message;  // set when `panicked`
};

// Never throws: a panic of the derive, or any internal failure, comes back
// as `panicked` with its message.
[[nodiscard]] Expansion derive_error(const TokenStream& input) noexcept;

}  // namespace quillet

// The C ABI the bridge calls. One call per expansion: wire-encoded tokens in,
// a buffer owned by the core out, released with `quillet_free`.
extern "C" {
// Returns 0 with the encoded output, or 1 with a panic message in `*out`.
int quillet_derive(const std::uint8_t* input, std::size_t input_len, std::uint8_t** out,
                   std::size_t* out_len) noexcept;
void quillet_free(std::uint8_t* buffer, std::size_t len) noexcept;
}
