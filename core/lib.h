// The entry of the core: one derive input in, one expansion out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/arena.h"
#include "base/buf.h"
#include "expand.h"
#include "syntax/span.h"
#include "syntax/token.h"

namespace quillet {

// An expansion and the arena that owns all of it.
struct Expansion {
  Arena arena;
  bool panicked = false;
  TokenStream tokens;         // the generated code or the compile error
  Str panic_message;          // set when `panicked`
  SpanTable spans;            // the spans made while expanding (see syntax/span.h)
  Facts facts;                // what the tools need to know of it, as data

  // Where a span of `tokens` points.
  [[nodiscard]] Span located(Span s) const { return location_of(spans, s); }
};

// For the tools and tests: never fails; a panic of the derive, or running
// out of memory, comes back as `panicked` with its message.
[[nodiscard]] Expansion derive_error(Tokens input) noexcept;

}  // namespace quillet

// The C ABI the bridge calls. One call per expansion: wire-encoded tokens in,
// a buffer owned by the core out, released with `quillet_free`.
#if defined(_WIN32)
#define QUILLET_EXPORT
#else
#define QUILLET_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
// Returns 0 with the encoded output, 1 with a panic message in `*out`, or 2
// (and no buffer) when not even that could be allocated.
QUILLET_EXPORT int quillet_derive(const std::uint8_t* input, std::size_t input_len, std::uint8_t** out,
                   std::size_t* out_len) noexcept;
QUILLET_EXPORT void quillet_free(std::uint8_t* buffer, std::size_t len) noexcept;
}
