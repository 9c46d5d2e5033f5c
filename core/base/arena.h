// One arena per expansion owns all of its memory: tokens, texts, tables.
// Everything allocated from it is trivially destructible, so nothing is ever
// freed piecemeal and the arena is released once, when the expansion ends.
//
// Allocation failure never returns: it jumps to the `oom` point that the
// entry set with setjmp, which is defined only while every automatic object
// on the way is trivially destructible (the rule and its check: core/README.md).
// An arena that has no `oom` point aborts instead, which only the tools and
// tests do.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "base/str.h"

namespace quillet {

class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  Arena(Arena&& other) noexcept;
  Arena& operator=(Arena&& other) noexcept;
  ~Arena() { release(); }

  // Memory for `n` bytes aligned to `align` (a power of two, at most 16).
  [[nodiscard]] void* alloc(std::size_t n, std::size_t align = alignof(std::max_align_t));
  // `p` (holding `old_n` bytes) enlarged to `new_n` bytes: in place when it is
  // the last allocation and there is room, else a copy.
  [[nodiscard]] void* grow(void* p, std::size_t old_n, std::size_t new_n);
  // Gives back the tail of `p` past `new_n` bytes when `p` is the last allocation.
  void shrink(void* p, std::size_t old_n, std::size_t new_n);
  // The size of the first block, when an expansion can tell what it will need.
  void expect(std::size_t bytes) {
    if (blocks_ == nullptr && bytes > next_size_) next_size_ = bytes;
  }
  // Gives every block back; the arena may be used again afterwards.
  void release() noexcept;
  [[noreturn]] void out_of_memory();

  std::jmp_buf* oom = nullptr;  // where allocation failure goes

 private:
  struct Block;
  Block* blocks_ = nullptr;
  char* at_ = nullptr;
  char* end_ = nullptr;
  std::size_t next_size_ = 16 * 1024;
};

template <class T>
class Buf;
struct DerivedSpan;  // syntax/span.h

// What an expansion runs in: the arena that everything it makes is
// allocated from, and the table that its derived spans are added to (none
// for the tools' own work, which derives no span). One per thread is
// current, installed by a `ContextScope`, so expansions on other threads
// never share one.
struct Context {
  Arena* arena = nullptr;
  Buf<DerivedSpan>* spans = nullptr;
};

[[nodiscard]] const Context& current_context();
// The current context's arena; aborts when none is installed.
[[nodiscard]] Arena& current_arena();

// Makes `arena` (and `spans`) the current context for as long as it lives,
// then restores the one before: each expansion installs its own for its
// call, and the tools one for their whole run.
class ContextScope {
 public:
  explicit ContextScope(Arena& arena, Buf<DerivedSpan>* spans = nullptr);
  ~ContextScope();
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  Context previous_;
};

// An arena installed for as long as it lives: what a tool or a test runs in.
struct ToolArena {
  Arena arena;
  ContextScope scope{arena};
};

// Stable copies of text in the current arena. A temporary that owns its
// text (the tools' std::string) is fine here, as it is copied at once.
[[nodiscard]] Str keep_text(Str text);
template <class S>
  requires str_detail::Owning<S>
[[nodiscard]] Str keep_text(const S&& text) {
  return keep_text(Str(text.data(), text.size()));
}
[[nodiscard]] Str concat(Str a, Str b, Str c = {}, Str d = {});

}  // namespace quillet
