// The test's entry: the input decoded and encoded again as the output,
// its tokens kept as the input's (`made` 0: the encoder writes references),
// all made anew (1: every record written out, the literals as text to
// parse) or a mix (2). What comes back through the bridge must be the
// input, token for token.
#include <cstdint>
#include <cstdlib>

#include "base/arena.h"
#include "lib.h"
#include "syntax/wire.h"

extern "C" QUILLET_EXPORT int quillet_wire_echo(const std::uint8_t* input, std::size_t len, int made,
                                                std::uint8_t** out, std::size_t* out_len) noexcept {
  using namespace quillet;
  Arena arena;
  ContextScope scope(arena);
  Result<TokenStream> decoded = wire::decode_input(input, len);
  if (!decoded.ok()) return 1;
  TokenStream ts(decoded.value().view());
  std::uint32_t groups = 0;
  for (Token& t : ts) {
    // 1: all made; 2: every other group made, so that made groups hold
    // copied ones and copied ones stand beside made ones.
    bool make = made == 1 || (made == 2 && t.kind == Kind::group && groups++ % 2 == 0);
    if (!make) continue;
    t.from_input = false;
    if (t.kind == Kind::literal) t.lit = LitForm::parsed;
  }
  std::size_t size = wire::output_size(ts, {});
  *out = static_cast<std::uint8_t*>(std::malloc(size));
  if (*out == nullptr) return 1;
  *out_len = wire::encode_output(ts, {}, decoded.value(), *out, size);
  return 0;
}
