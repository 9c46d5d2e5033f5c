// A view of text: a pointer and a length, never owning. The core's texts
// live in the input buffer, in constants of the code or in the expansion's
// arena, so a view is all that is ever passed around.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The few accessors every stream operation goes through are inlined even at
// the low optimisation level the core is built with.
#if defined(_MSC_VER) && !defined(__clang__)
#define QUILLET_HOT __forceinline
#else
#define QUILLET_HOT inline __attribute__((always_inline))
#endif

namespace quillet {

class Str {
 public:
  static constexpr std::size_t npos = ~std::size_t(0);

  constexpr Str() = default;
  constexpr Str(const char* p, std::size_t n) : p_(p), n_(n) {}
  constexpr Str(const char* c_string) : p_(c_string), n_(__builtin_strlen(c_string)) {}  // NOLINT: implicit by design
  // Any contiguous text with `data()` and `size()` (the tools' std::string
  // and string_view), so that code outside the core passes its own text.
  template <class S, class = decltype(static_cast<const char*>(static_cast<const S*>(nullptr)->data())),
            class = decltype(static_cast<std::size_t>(static_cast<const S*>(nullptr)->size()))>
  Str(const S& s) : p_(s.data()), n_(s.size()) {}  // NOLINT
  // And back into anything made from a pointer and a length.
  template <class T, class = decltype(T(static_cast<const char*>(nullptr), std::size_t(0)))>
  operator T() const { return T(p_, n_); }  // NOLINT

  [[nodiscard]] constexpr const char* data() const { return p_; }
  [[nodiscard]] constexpr std::size_t size() const { return n_; }
  [[nodiscard]] constexpr bool empty() const { return n_ == 0; }
  [[nodiscard]] constexpr const char* begin() const { return p_; }
  [[nodiscard]] constexpr const char* end() const { return p_ + n_; }
  [[nodiscard]] constexpr char operator[](std::size_t i) const { return p_[i]; }
  [[nodiscard]] constexpr char front() const { return p_[0]; }
  [[nodiscard]] constexpr char back() const { return p_[n_ - 1]; }

  [[nodiscard]] Str substr(std::size_t at, std::size_t n = npos) const {
    if (at > n_) at = n_;
    return {p_ + at, n > n_ - at ? n_ - at : n};
  }
  void remove_prefix(std::size_t n) { p_ += n; n_ -= n; }
  void remove_suffix(std::size_t n) { n_ -= n; }
  [[nodiscard]] bool starts_with(Str s) const { return n_ >= s.n_ && (s.n_ == 0 || std::memcmp(p_, s.p_, s.n_) == 0); }
  [[nodiscard]] bool starts_with(char c) const { return n_ > 0 && p_[0] == c; }
  [[nodiscard]] std::size_t find(char c, std::size_t from = 0) const {
    if (from >= n_) return npos;
    const void* hit = std::memchr(p_ + from, c, n_ - from);
    return hit == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(hit) - p_);
  }
  [[nodiscard]] std::size_t find(Str s, std::size_t from = 0) const;

  friend QUILLET_HOT bool operator==(Str a, Str b) {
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
