// A view of text: a pointer and a length, never owning. The core's texts
// live in the input buffer, in constants of the code or in the expansion's
// arena, so a view is all that is ever passed around.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/compiler.h"

namespace quillet {

// "No index", and "not found" in a text: one value for both, as every index
// of the core is 32-bit and no text it handles reaches 4 GiB (its buffers
// cannot hold one).
inline constexpr std::uint32_t npos = 0xFFFF'FFFFu;

namespace str_detail {
// Text that owns its characters, as std::string does (its `c_str()` says so).
template <class S>
concept Owning = requires(const S& s) { s.c_str(); };
// A type made from a pointer and a length.
template <class T>
concept FromPointerAndLength = requires(const char* p, std::size_t n) { T(p, n); };
#if defined(_MSC_VER) && !defined(__clang__)
// MSVC has no __builtin_strlen, and its strlen is not constexpr: a loop
// while constant-evaluated (MSVC has that builtin), the library's at run time.
constexpr std::size_t length(const char* s) noexcept {
  if (__builtin_is_constant_evaluated()) {
    std::size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
  }
  return std::strlen(s);
}
#endif
}  // namespace str_detail

class Str {
 public:
  constexpr Str() = default;
  constexpr Str(const char* p, std::size_t n) : p_(p), n_(n) {}
#if defined(_MSC_VER) && !defined(__clang__)
  constexpr Str(const char* c_string) : p_(c_string), n_(str_detail::length(c_string)) {}  // NOLINT: implicit by design
#else
  constexpr Str(const char* c_string) : p_(c_string), n_(__builtin_strlen(c_string)) {}  // NOLINT: implicit by design
#endif
  Str(decltype(nullptr)) = delete;
  // Any contiguous text with `data()` and `size()` (the tools' std::string
  // and string_view), so that code outside the core passes its own text...
  template <class S, class = decltype(static_cast<const char*>(static_cast<const S*>(nullptr)->data())),
            class = decltype(static_cast<std::size_t>(static_cast<const S*>(nullptr)->size()))>
  Str(const S& s) : p_(s.data()), n_(s.size()) {}  // NOLINT: implicit by design
  // ...but not a temporary that owns its text: the view would outlive it.
  template <class S>
    requires str_detail::Owning<S>
  Str(const S&& s) = delete;

  // Back into a view type (std::string_view) implicitly; into one that owns
  // its text (std::string) only when written, as that allocates.
  template <class T>
    requires(str_detail::FromPointerAndLength<T> && !str_detail::Owning<T>)
  constexpr operator T() const {  // NOLINT: a view of the same text
    return T(p_, n_);
  }
  template <class T>
    requires(str_detail::FromPointerAndLength<T> && str_detail::Owning<T>)
  explicit operator T() const {
    return T(p_, n_);
  }

  [[nodiscard]] QUILLET_HOT constexpr const char* data() const { return p_; }
  [[nodiscard]] QUILLET_HOT constexpr std::size_t size() const { return n_; }
  [[nodiscard]] QUILLET_HOT constexpr bool empty() const { return n_ == 0; }
  [[nodiscard]] QUILLET_HOT constexpr const char* begin() const { return p_; }
  [[nodiscard]] QUILLET_HOT constexpr const char* end() const { return p_ + n_; }
  [[nodiscard]] QUILLET_HOT constexpr char operator[](std::size_t i) const {
    QUILLET_CHECK(i < n_);
    return p_[i];
  }
  [[nodiscard]] QUILLET_HOT constexpr char front() const {
    QUILLET_CHECK(n_ != 0);
    return p_[0];
  }
  [[nodiscard]] QUILLET_HOT constexpr char back() const {
    QUILLET_CHECK(n_ != 0);
    return p_[n_ - 1];
  }

  // The text from `at` (clamped to the end) to the end, or `n` bytes of it.
  [[nodiscard]] QUILLET_HOT Str substr(std::size_t at) const {
    if (at > n_) at = n_;
    return {p_ + at, n_ - at};
  }
  [[nodiscard]] QUILLET_HOT Str substr(std::size_t at, std::size_t n) const {
    if (at > n_) at = n_;
    return {p_ + at, n > n_ - at ? n_ - at : n};
  }
  void remove_prefix(std::size_t n) {
    QUILLET_CHECK(n <= n_);
    p_ += n;
    n_ -= n;
  }
  void remove_suffix(std::size_t n) {
    QUILLET_CHECK(n <= n_);
    n_ -= n;
  }
  [[nodiscard]] bool starts_with(Str s) const { return n_ >= s.n_ && (s.n_ == 0 || std::memcmp(p_, s.p_, s.n_) == 0); }
  [[nodiscard]] bool starts_with(char c) const { return n_ > 0 && p_[0] == c; }
  // The position of the first `c` (or `s`) at or after `from`, or npos.
  [[nodiscard]] std::size_t find(char c, std::size_t from = 0) const {
    if (from >= n_) return npos;
    const void* hit = std::memchr(p_ + from, c, n_ - from);
    return hit == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(hit) - p_);
  }
  [[nodiscard]] std::size_t find(Str s, std::size_t from = 0) const;

  friend bool operator==(Str a, Str b) {
    return a.n_ == b.n_ && (a.n_ == 0 || (a.p_[0] == b.p_[0] && std::memcmp(a.p_, b.p_, a.n_) == 0));
  }
  friend bool operator!=(Str a, Str b) { return !(a == b); }

 private:
  const char* p_ = nullptr;
  std::size_t n_ = 0;
};

inline std::size_t Str::find(Str s, std::size_t from) const {
  if (s.n_ == 0) return from <= n_ ? from : npos;
  for (std::size_t i = from; i + s.n_ <= n_; i = i + 1) {
    std::size_t at = find(s.p_[0], i);
    if (at == npos || at + s.n_ > n_) return npos;
    if (std::memcmp(p_ + at, s.p_, s.n_) == 0) return at;
    i = at;
  }
  return npos;
}

}  // namespace quillet
