#include "base/buf.h"

namespace quillet::buf_detail {

void RawBuf::reserve(std::size_t n, std::size_t elem) {
  if (n <= cap) return;
  // Sizes are 32-bit; a larger request is as fatal as a failed malloc.
  Arena& arena = current_arena();
#if defined(QUILLET_CHECKED)
  // Grown in another arena, the values would move to memory that may be
  // released before the buffer is done with.
  QUILLET_CHECK(data == nullptr || this->arena == &arena);
  this->arena = &arena;
#endif
  if (n > 0xFFFF'FFF0u || n > (std::size_t(-1) >> 1) / elem) arena.out_of_memory();
  data = arena.grow(data, std::size_t(cap) * elem, n * elem);
  cap = static_cast<std::uint32_t>(n);
}

void RawBuf::grow_for(std::size_t extra, std::size_t elem) {
  std::size_t want = std::size_t(size) + extra;
  // A first allocation of about 64 bytes: most lists in an expansion are short.
  std::size_t first = elem >= 64 ? 1 : 64 / elem;
  std::size_t doubled = cap < first ? first : std::size_t(cap) * 2;
  reserve(want > doubled ? want : doubled, elem);
}

void RawBuf::trim(std::size_t elem) {
  if (cap == size) return;
  current_arena().shrink(data, std::size_t(cap) * elem, std::size_t(size) * elem);
  cap = size;
}

void RawBuf::copy_from(const RawBuf& other, std::size_t elem) {
  if (other.size == 0) return;
  reserve(other.size, elem);
  std::memcpy(data, other.data, std::size_t(other.size) * elem);
  size = other.size;
}

}  // namespace quillet::buf_detail
