// The out-of-memory jump (core/README.md): the one guard that catches it,
// and the marks that the build's check of the rule reads.
//
// Allocation failure `longjmp`s to the guard of the expansion. A jump runs
// no destructor, so below the guard no automatic object may have one; and
// the guard's frame reads nothing after the jump that it changed after
// `setjmp`, so it keeps no state of its own: it sets and clears its arena's
// `oom`, and the caller's frame holds the rest.
#pragma once

#include "base/arena.h"

// The check (tests/jump_rule/check.py) compiles the core with
// QUILLET_JUMP_CHECK and finds these marks by the section that each puts
// its function in; elsewhere they are nothing.
//   QUILLET_ABOVE_JUMP  an entry: it runs above the guard, so its scopes may
//                       have destructors (they run on the way out, never on
//                       a jump's path);
//   QUILLET_JUMP_GUARD  the guard itself, the one function that calls setjmp.
#if defined(QUILLET_JUMP_CHECK)
#define QUILLET_ABOVE_JUMP __attribute__((section(".text.quillet.above_jump")))
#define QUILLET_JUMP_GUARD __attribute__((section(".text.quillet.jump_guard")))
#else
#define QUILLET_ABOVE_JUMP
#define QUILLET_JUMP_GUARD
#endif

namespace quillet {
namespace jump_detail {
// Out of line and not a template, as g++ drops a section from a template's
// instances (arena.cpp, beside the jump itself).
[[nodiscard]] bool run_guarded(Arena& arena, void (*body)(void*), void* data);
}  // namespace jump_detail

// Runs `body()` with `arena`'s failures jumping back to the guard: true when
// it returned, false when the arena ran out of memory. What `body` produces
// goes into the caller's frame (captured by reference), never the guard's.
template <class Body>
[[nodiscard]] bool guarded(Arena& arena, Body&& body) {
  return jump_detail::run_guarded(
      arena, [](void* b) { (*static_cast<decltype(&body)>(b))(); }, &body);
}

}  // namespace quillet
