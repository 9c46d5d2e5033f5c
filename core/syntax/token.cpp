/*
 * Copies text into the arena installed on the thread, or a per-thread fallback, so that tokens can
 * hold views of it.
 */
#include "syntax/token.h"

namespace quillet {

std::string_view TextArena::keep(std::string_view text) {
  if (text.empty()) return {};
  constexpr std::size_t block = 4096;
  // `used_` counts in the last block only: with 4000 of 4096 bytes taken, a 200-byte text opens a
  // new block and 96 stay unused.
  if (blocks_.empty() || blocks_.back().size() - used_ < text.size()) {
    blocks_.emplace_back(text.size() > block ? text.size() : block);
    used_ = 0;
  }
  char* at = blocks_.back().data() + used_;
  text.copy(at, text.size());
  used_ += text.size();
  return {at, text.size()};
}

namespace {
thread_local TextArena* current_arena = nullptr;
}  // namespace

ArenaScope::ArenaScope(TextArena& arena) : previous_(current_arena) { current_arena = &arena; }
ArenaScope::~ArenaScope() { current_arena = previous_; }

std::string_view keep_text(std::string_view text) {
  if (current_arena != nullptr) return current_arena->keep(text);
  thread_local TextArena fallback;
  return fallback.keep(text);
}

}  // namespace quillet
