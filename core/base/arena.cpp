#include "base/arena.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/jump.h"

namespace quillet {

// The check of the out-of-memory rule (core/README.md) finds a destructor
// on a jump's path by the landing pad it needs around any call that may
// throw; that sees allocation only while allocation may, as far as the
// compiler knows.
static_assert(!noexcept(current_arena().alloc(1)) && !noexcept(current_arena().grow(nullptr, 0, 1)) &&
              !noexcept(current_arena().out_of_memory()));

struct Arena::Block {
  Block* previous;
  std::size_t size;
};

namespace arena_detail {
// Two plain pointers, constant-initialised: no guard, no destructor, no runtime.
static thread_local Context current;
static constexpr std::size_t max_block = std::size_t(1) << 20;
}  // namespace arena_detail

Arena::Arena(Arena&& other) noexcept
    : oom(other.oom), blocks_(other.blocks_), at_(other.at_), end_(other.end_), next_size_(other.next_size_) {
  other.blocks_ = nullptr;
  other.at_ = other.end_ = nullptr;
}

Arena& Arena::operator=(Arena&& other) noexcept {
  if (this != &other) {
    release();
    oom = other.oom;
    blocks_ = other.blocks_;
    at_ = other.at_;
    end_ = other.end_;
    next_size_ = other.next_size_;
    other.blocks_ = nullptr;
    other.at_ = other.end_ = nullptr;
  }
  return *this;
}

void Arena::out_of_memory() {
  if (oom != nullptr) std::longjmp(*oom, 1);
  std::fputs("quillet: out of memory\n", stderr);
  std::abort();
}

// The guard (base/jump.h): its frame keeps nothing that it changes after
// setjmp, so nothing it reads after the jump is indeterminate.
QUILLET_JUMP_GUARD bool jump_detail::run_guarded(Arena& arena, void (*body)(void*), void* data) {
  std::jmp_buf jump;
  arena.oom = &jump;
  if (setjmp(jump) != 0) {
    arena.oom = nullptr;
    return false;
  }
  body(data);
  arena.oom = nullptr;
  return true;
}

#ifdef QUILLET_FAULT_INJECTION
// The out-of-memory test (tests/oom) fails chosen allocations here. Only its
// own build of the core defines the macro: the proc macro has no such call.
extern "C" bool quillet_fail_allocation() noexcept;
#endif

void* Arena::alloc(std::size_t n, std::size_t align) {
#ifdef QUILLET_FAULT_INJECTION
  if (quillet_fail_allocation()) out_of_memory();
#endif
  auto at = reinterpret_cast<std::uintptr_t>(at_);
  std::uintptr_t aligned = (at + (align - 1)) & ~std::uintptr_t(align - 1);
  if (at_ != nullptr && aligned <= reinterpret_cast<std::uintptr_t>(end_) &&
      n <= static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(end_) - aligned)) {
    at_ = reinterpret_cast<char*>(aligned + n);
    return reinterpret_cast<void*>(aligned);
  }
  constexpr std::size_t header = (sizeof(Block) + 15) & ~std::size_t(15);
  if (n > (std::size_t(-1) >> 2)) out_of_memory();
  // A large request gets a block of its own size: spare room there would
  // push the blocks past the sizes that malloc recycles between expansions.
  std::size_t size = n + header > next_size_ ? n + header : next_size_;
  auto* block = static_cast<Block*>(std::malloc(size));
  if (block == nullptr && size > n + header) {  // the expected size was only a hint
    size = n + header;
    block = static_cast<Block*>(std::malloc(size));
  }
  if (block == nullptr) out_of_memory();
  block->previous = blocks_;
  block->size = size;
  blocks_ = block;
  if (next_size_ < arena_detail::max_block) next_size_ *= 2;
  char* data = reinterpret_cast<char*>(block) + header;
  at_ = data + n;
  end_ = reinterpret_cast<char*>(block) + size;
  return data;
}

void* Arena::grow(void* p, std::size_t old_n, std::size_t new_n) {
  char* c = static_cast<char*>(p);
  if (c != nullptr && c + old_n == at_ && new_n - old_n <= static_cast<std::size_t>(end_ - at_)) {
    at_ = c + new_n;
    return p;
  }
  void* fresh = alloc(new_n);
  if (old_n != 0) std::memcpy(fresh, p, old_n);
  return fresh;
}

void Arena::shrink(void* p, std::size_t old_n, std::size_t new_n) {
  char* c = static_cast<char*>(p);
  if (c != nullptr && c + old_n == at_ && new_n <= old_n) at_ = c + new_n;
}

void Arena::release() noexcept {
  while (blocks_ != nullptr) {
    Block* previous = blocks_->previous;
    std::free(blocks_);
    blocks_ = previous;
  }
  at_ = end_ = nullptr;
  next_size_ = 16 * 1024;
}

const Context& current_context() { return arena_detail::current; }

Arena& current_arena() {
  if (arena_detail::current.arena == nullptr) {
    std::fputs("quillet: no arena installed on this thread\n", stderr);
    std::abort();
  }
  return *arena_detail::current.arena;
}

ContextScope::ContextScope(Arena& arena, Buf<DerivedSpan>* spans) : previous_(arena_detail::current) {
  arena_detail::current = {&arena, spans};
}
ContextScope::~ContextScope() { arena_detail::current = previous_; }

Str keep_text(Str text) { return concat(text, {}); }

Str concat(Str a, Str b, Str c, Str d) {
  std::size_t n = a.size() + b.size() + c.size() + d.size();
  if (n == 0) return {};
  char* out = static_cast<char*>(current_arena().alloc(n, 1));
  char* at = out;
  const Str parts[] = {a, b, c, d};
  for (Str s : parts) {
    if (!s.empty()) std::memcpy(at, s.data(), s.size());
    at += s.size();
  }
  return {out, n};
}

}  // namespace quillet
