#include "lib.h"

#include <cstdlib>
#include <cstring>

#include "base/jump.h"
#include "expand.h"
#include "syntax/parse.h"
#include "syntax/wire.h"

namespace quillet {
namespace lib_detail {

constexpr Str out_of_memory = "quillet: out of memory";

// What one expansion produced, in the current arena.
struct Outcome {
  bool panicked = false;
  TokenStream tokens;
  Str panic_message;
};

// What lives between the entries' setjmp and any allocation: all of it must
// be trivially destructible for the out-of-memory jump to be defined.
static_assert(QUILLET_TRIVIALLY_DESTRUCTIBLE(Outcome));
static_assert(QUILLET_TRIVIALLY_DESTRUCTIBLE(Result<TokenStream>));
static_assert(QUILLET_TRIVIALLY_DESTRUCTIBLE(Result<DeriveInput>));
static_assert(QUILLET_TRIVIALLY_DESTRUCTIBLE(WhereClause));
static_assert(QUILLET_TRIVIALLY_DESTRUCTIBLE(NameIndex));
static_assert(QUILLET_TRIVIALLY_DESTRUCTIBLE(FieldBindings));
static_assert(QUILLET_TRIVIALLY_DESTRUCTIBLE(Facts));

// `facts`, when given, learns the error and the arguments (the tools' path).
void expand_into(Tokens input, Outcome& out, Facts* facts) {
  Result<DeriveInput> parsed = parse_derive_input(input);
  if (!parsed.ok()) {
    if (facts != nullptr) {
      facts->failed = true;
      facts->error = parsed.error();
    }
    parsed.error().to_compile_error(out.tokens);
    return;
  }
  if (facts != nullptr) {
    facts->parsed = true;
    facts->input = parsed.value();
  }
  Result<TokenStream> derived = derive(parsed.value(), facts);
  if (derived.ok()) {
    out.tokens = moved(derived.value());
  } else if (derived.panicked()) {
    out.panicked = true;
    out.panic_message = derived.error().message;
  } else {
    if (facts != nullptr) {
      facts->failed = true;
      facts->error = derived.error();
      facts->arguments = {};
      facts->formats = {};
      facts->scopes = {};
    }
    derived.error().to_compile_error(out.tokens);
  }
}

}  // namespace lib_detail

QUILLET_ABOVE_JUMP Expansion derive_error(Tokens input) noexcept {
  using namespace lib_detail;
  Expansion e;
  ContextScope scope(e.arena, &e.spans);
  Outcome out;
  if (!guarded(e.arena, [&] { expand_into(input, out, &e.facts); })) {
    out = Outcome{true, {}, out_of_memory};
    e.facts = {};
    e.facts.panic.kind = PanicKind::out_of_memory;
  }
  e.panicked = out.panicked;
  if (!out.panicked) e.tokens = moved(out.tokens);
  e.panic_message = out.panic_message;
  return e;
}

}  // namespace quillet

namespace quillet::lib_detail {

// The bridge's side of one call: a status and the bytes to hand over, either
// a text in the arena or the encoded output already in malloc'd memory.
struct Reply {
  int status = 0;
  Str bytes;
  std::uint8_t* output = nullptr;
  std::size_t output_len = 0;
};
static_assert(QUILLET_TRIVIALLY_DESTRUCTIBLE(Reply));

void wire_expand(const std::uint8_t* input, std::size_t input_len, const quillet::SpanTable& spans, Reply& reply) {
  quillet::Result<quillet::TokenStream> tokens = quillet::wire::decode_input(input, input_len);
  if (!tokens.ok()) {
    reply = {1, quillet::concat("quillet: ", tokens.error().message)};
    return;
  }
  Outcome out;
  expand_into(tokens.value(), out, nullptr);
  if (out.panicked) {
    reply = {1, out.panic_message};
    return;
  }
  // Encoded straight into the buffer the bridge receives. Should encoding
  // run out of memory, the entry frees it.
  std::size_t size = quillet::wire::output_size(out.tokens, spans);
  reply.output = static_cast<std::uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (reply.output == nullptr) quillet::current_arena().out_of_memory();
  reply.output_len = quillet::wire::encode_output(out.tokens, spans, tokens.value(), reply.output, size);
}

// Copies `bytes` into a buffer the bridge releases with `quillet_free`.
QUILLET_ABOVE_JUMP bool hand_over(Str bytes, std::uint8_t** out, std::size_t* out_len) noexcept {
  auto* p = static_cast<std::uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
  if (p == nullptr) return false;
  if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
  *out = p;
  *out_len = bytes.size();
  return true;
}

}  // namespace quillet::lib_detail

extern "C" {

QUILLET_ABOVE_JUMP int quillet_derive(const std::uint8_t* input, std::size_t input_len, std::uint8_t** out,
                   std::size_t* out_len) noexcept {
  using namespace quillet::lib_detail;
  *out = nullptr;
  *out_len = 0;
  quillet::Arena arena;
  // An expansion takes about twenty times its input. One block that holds
  // it all is one malloc, and malloc then keeps that much memory around for
  // the next expansion instead of handing pages back and faulting them in.
  constexpr std::size_t most = std::size_t(64) << 20;
  arena.expect(input_len < most / 24 ? 16 * 1024 + 24 * input_len : most);
  quillet::SpanTable spans;
  quillet::ContextScope scope(arena, &spans);
  Reply reply;
  if (!quillet::guarded(arena, [&] { wire_expand(input, input_len, spans, reply); })) {
    std::free(reply.output);
    reply = {1, quillet::lib_detail::out_of_memory};
  }
  if (reply.output != nullptr) {
    *out = reply.output;
    *out_len = reply.output_len;
    return 0;
  }
  return hand_over(reply.bytes, out, out_len) ? reply.status : 2;
}

QUILLET_ABOVE_JUMP void quillet_free(std::uint8_t* buffer, std::size_t) noexcept {
  std::free(buffer);
}

}  // extern "C"
