// The compiler-specific macros of the core, its one kind of assertion, and
// the stand-in for std::move (whose header the core does not include).
#pragma once

// The small accessors of the base types and the tokens are inlined even at
// -O0, the level build.rs compiles the core at: there a call costs more than
// the access, and an accessor inlined everywhere is no out-of-line copy for
// the compiler to emit.
#if defined(_MSC_VER) && !defined(__clang__)
#define QUILLET_HOT __forceinline
#else
#define QUILLET_HOT inline __attribute__((always_inline))
#endif

// What the arena's values must be: copied by memcpy, never destroyed. The
// compilers' own traits, as <type_traits> is not the core's to include:
// clang and MSVC name the standard trait, g++ 12 only its older spelling.
// All three have __is_trivially_copyable.
#if defined(__clang__) || defined(_MSC_VER)
#define QUILLET_TRIVIALLY_DESTRUCTIBLE(T) __is_trivially_destructible(T)
#else
#define QUILLET_TRIVIALLY_DESTRUCTIBLE(T) __has_trivial_destructor(T)
#endif
#define QUILLET_TRIVIAL(T) (__is_trivially_copyable(T) && QUILLET_TRIVIALLY_DESTRUCTIBLE(T))

// QUILLET_CHECK(condition) aborts with the condition's text when it fails,
// in the CMake builds that define QUILLET_CHECKED (tests, sanitizers,
// fuzzers), and is nothing elsewhere. build.rs never defines it: the core
// runs inside rustc, and an abort there would take the compiler down.
#if defined(QUILLET_CHECKED)
#include <cstdio>
#include <cstdlib>
namespace quillet {
[[noreturn]] inline void check_failed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}
}  // namespace quillet
#define QUILLET_CHECK(condition) ((condition) ? void(0) : ::quillet::check_failed(#condition, __FILE__, __LINE__))
#else
#define QUILLET_CHECK(condition) void(0)
#endif

namespace quillet {

template <class T>
[[nodiscard]] constexpr T&& moved(T& v) noexcept {
  return static_cast<T&&>(v);
}

}  // namespace quillet
