// libFuzzer target: arbitrary bytes as the wire input of the C entry. Every
// input must end in tokens or a panic message, never in a crash, a hang or
// undefined behaviour. Structured inputs come from the seed corpus (real
// derive inputs, encoded) and the fuzzer's mutations of them.
#include <cstddef>
#include <cstdint>

#include "lib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::uint8_t* out = nullptr;
  std::size_t len = 0;
  int status = quillet_derive(data, size, &out, &len);
  if (status != 0 && status != 1) __builtin_trap();
  quillet_free(out, len);
  return 0;
}
