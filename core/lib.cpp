#include "lib.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "expand.h"
#include "syntax/parse.h"
#include "syntax/wire.h"

namespace quillet {

Expansion derive_error(const TokenStream& input) noexcept {
  Expansion out;
  try {
    ArenaScope scope(out.arena);
    Result<DeriveInput> parsed = parse_derive_input(input);
    if (!parsed.ok()) {
      parsed.error().to_compile_error(out.tokens);
      return out;
    }
    Result<TokenStream> derived = derive(parsed.value());
    if (derived.ok()) {
      out.tokens = std::move(derived.value());
    } else {
      derived.error().to_compile_error(out.tokens);
    }
  } catch (Panic& p) {
    out.panicked = true;
    out.panic_message = std::move(p.message);
  } catch (const std::bad_alloc&) {
    out.panicked = true;
    out.panic_message = "quillet: out of memory";
  } catch (...) {
    out.panicked = true;
    out.panic_message = "quillet: internal error";
  }
  if (out.panicked) out.tokens.clear();
  return out;
}

}  // namespace quillet

namespace {

// Copies `bytes` into a buffer the bridge releases with `quillet_free`.
bool hand_over(const std::string& bytes, std::uint8_t** out, std::size_t* out_len) noexcept {
  auto* p = static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (p == nullptr) return false;
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  *out = p;
  *out_len = bytes.size();
  return true;
}

}  // namespace

extern "C" {

int quillet_derive(const std::uint8_t* input, std::size_t input_len, std::uint8_t** out,
                   std::size_t* out_len) noexcept {
  *out = nullptr;
  *out_len = 0;
  try {
    quillet::Result<quillet::TokenStream> tokens = quillet::wire::decode_input(input, input_len);
    if (!tokens.ok()) return hand_over("quillet: " + tokens.error().message, out, out_len) ? 1 : 2;
    quillet::Expansion e = quillet::derive_error(tokens.value());
    if (e.panicked) return hand_over(e.panic_message, out, out_len) ? 1 : 2;
    std::string bytes;
    quillet::wire::encode_output(e.tokens, bytes);
    return hand_over(bytes, out, out_len) ? 0 : 2;
  } catch (...) {
    return hand_over("quillet: out of memory", out, out_len) ? 1 : 2;
  }
}

void quillet_free(std::uint8_t* buffer, std::size_t) noexcept {
  std::free(buffer);
}

}  // extern "C"
