// An array view and a growable buffer of trivially copyable values, in the
// current arena. A copy of a value is a memcpy and nothing is ever
// destroyed, which is what lets allocation failure unwind by longjmp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/arena.h"
#include "base/compiler.h"

namespace quillet {

// A read-only run of values owned by someone else (usually the arena).
template <class T>
class View {
 public:
  constexpr View() = default;
  constexpr View(const T* p, std::uint32_t n) : p_(p), n_(n) {}

  [[nodiscard]] QUILLET_HOT const T* data() const { return p_; }
  [[nodiscard]] QUILLET_HOT std::uint32_t size() const { return n_; }
  [[nodiscard]] QUILLET_HOT bool empty() const { return n_ == 0; }
  [[nodiscard]] QUILLET_HOT const T* begin() const { return p_; }
  [[nodiscard]] QUILLET_HOT const T* end() const { return p_ + n_; }
  [[nodiscard]] QUILLET_HOT const T& operator[](std::uint32_t i) const {
    QUILLET_CHECK(i < n_);
    return p_[i];
  }
  [[nodiscard]] QUILLET_HOT const T& front() const {
    QUILLET_CHECK(n_ != 0);
    return p_[0];
  }
  [[nodiscard]] QUILLET_HOT const T& back() const {
    QUILLET_CHECK(n_ != 0);
    return p_[n_ - 1];
  }
  [[nodiscard]] QUILLET_HOT View slice(std::uint32_t begin, std::uint32_t end) const {
    QUILLET_CHECK(begin <= end && end <= n_);
    return {p_ + begin, end - begin};
  }

 private:
  const T* p_ = nullptr;
  std::uint32_t n_ = 0;
};

namespace buf_detail {
// The untyped half of `Buf`, out of line so that its growth is compiled once.
struct RawBuf {
  void* data = nullptr;
  std::uint32_t size = 0;
  std::uint32_t cap = 0;
#if defined(QUILLET_CHECKED)
  // The arena that holds `data`: growth in any other is checked against.
  Arena* arena = nullptr;
#endif

  void reserve(std::size_t n, std::size_t elem);
  void grow_for(std::size_t extra, std::size_t elem);
  void copy_from(const RawBuf& other, std::size_t elem);
  void trim(std::size_t elem);
};
}  // namespace buf_detail

// A growable buffer. Copies are deep and moves steal, as for a standard
// vector; it has no destructor, as the arena owns the storage. A buffer
// converts into a `View` of its values (an alias, as any view is), and a
// view into a buffer only when written out, as that copies: so `=` on a
// buffer always copies and `=` on a view always aliases. It grows in
// the current arena, so it is grown only while the arena it was made in is
// current (checked). Its values must be plain: no `Buf` inside a `Buf` (a
// `View` is fine).
template <class T>
class Buf {
  static_assert(QUILLET_TRIVIAL(T), "a Buf holds trivially copyable, trivially destructible values");

 public:
  Buf() = default;
  Buf(const Buf& other) { raw_.copy_from(other.raw_, sizeof(T)); }
  Buf(Buf&& other) noexcept : raw_(other.raw_) { other.raw_ = {}; }
  explicit Buf(View<T> v) { append(v.data(), v.size()); }
  Buf& operator=(const Buf& other) {
    if (this != &other) {
      raw_.size = 0;
      append(other.data(), other.size());
    }
    return *this;
  }
  Buf& operator=(Buf&& other) noexcept {
    raw_ = other.raw_;
    other.raw_ = {};
    return *this;
  }

  operator View<T>() const { return {data(), size()}; }  // NOLINT: a view of the values
  [[nodiscard]] QUILLET_HOT View<T> view() const { return {data(), size()}; }
  // The values as a view, the unused capacity given back to the arena when
  // this buffer is its last allocation: for lists that are done growing.
  [[nodiscard]] QUILLET_HOT View<T> trimmed() {
    raw_.trim(sizeof(T));
    return view();
  }

  [[nodiscard]] QUILLET_HOT T* data() { return static_cast<T*>(raw_.data); }
  [[nodiscard]] QUILLET_HOT const T* data() const { return static_cast<const T*>(raw_.data); }
  [[nodiscard]] QUILLET_HOT std::uint32_t size() const { return raw_.size; }
  [[nodiscard]] QUILLET_HOT bool empty() const { return raw_.size == 0; }
  [[nodiscard]] QUILLET_HOT T* begin() { return data(); }
  [[nodiscard]] QUILLET_HOT T* end() { return data() + size(); }
  [[nodiscard]] QUILLET_HOT const T* begin() const { return data(); }
  [[nodiscard]] QUILLET_HOT const T* end() const { return data() + size(); }
  [[nodiscard]] QUILLET_HOT T& operator[](std::uint32_t i) {
    QUILLET_CHECK(i < size());
    return data()[i];
  }
  [[nodiscard]] QUILLET_HOT const T& operator[](std::uint32_t i) const {
    QUILLET_CHECK(i < size());
    return data()[i];
  }
  [[nodiscard]] QUILLET_HOT T& front() {
    QUILLET_CHECK(!empty());
    return data()[0];
  }
  [[nodiscard]] QUILLET_HOT const T& front() const {
    QUILLET_CHECK(!empty());
    return data()[0];
  }
  [[nodiscard]] QUILLET_HOT T& back() {
    QUILLET_CHECK(!empty());
    return data()[size() - 1];
  }
  [[nodiscard]] QUILLET_HOT const T& back() const {
    QUILLET_CHECK(!empty());
    return data()[size() - 1];
  }

  void reserve(std::size_t n) { raw_.reserve(n, sizeof(T)); }
  void clear() { raw_.size = 0; }
  void pop_back() {
    QUILLET_CHECK(!empty());
    --raw_.size;
  }
  void resize(std::uint32_t n) {
    reserve(n);
    for (std::uint32_t i = size(); i < n; ++i) data()[i] = T();
    raw_.size = n;
  }
  // A slot at the end whose bytes are left as they are: the caller sets
  // every member (cheaper than building a default value and copying it).
  [[nodiscard]] QUILLET_HOT T& push_unset() {
    if (raw_.size == raw_.cap) raw_.grow_for(1, sizeof(T));
    return data()[raw_.size++];
  }
  QUILLET_HOT T& emplace_back() {
    if (raw_.size == raw_.cap) raw_.grow_for(1, sizeof(T));
    T& slot = data()[raw_.size++];
    slot = T();
    return slot;
  }
  QUILLET_HOT void push_back(const T& v) {
    if (raw_.size == raw_.cap) {
      T copy = v;  // `v` may live in this buffer
      raw_.grow_for(1, sizeof(T));
      std::memcpy(static_cast<void*>(&data()[raw_.size++]), &copy, sizeof(T));
      return;
    }
    std::memcpy(static_cast<void*>(&data()[raw_.size++]), &v, sizeof(T));
  }
  // `n` zero bytes' worth of values (for types whose zero is their empty value).
  void append_zeroed(std::uint32_t n) {
    if (raw_.cap - raw_.size < n) raw_.grow_for(n, sizeof(T));
    std::memset(static_cast<void*>(data() + raw_.size), 0, std::size_t(n) * sizeof(T));
    raw_.size += n;
  }
  void append(const T* p, std::uint32_t n) {
    if (n == 0) return;
    if (raw_.cap - raw_.size < n) {
      // `p` may point into this buffer, which is about to move.
      auto at = reinterpret_cast<std::uintptr_t>(p), base = reinterpret_cast<std::uintptr_t>(data());
      bool inside = size() != 0 && at >= base && at < base + std::size_t(size()) * sizeof(T);
      raw_.grow_for(n, sizeof(T));
      if (inside) p = data() + (at - base) / sizeof(T);
    }
    std::memmove(static_cast<void*>(data() + raw_.size), p, std::size_t(n) * sizeof(T));
    raw_.size += n;
  }
  void append(View<T> v) { append(v.data(), v.size()); }
  // `n` slots before the values, whose bytes are left as they are: the
  // caller sets them.
  [[nodiscard]] T* push_front_unset(std::uint32_t n) {
    if (raw_.cap - raw_.size < n) raw_.grow_for(n, sizeof(T));
    std::memmove(static_cast<void*>(data() + n), data(), std::size_t(size()) * sizeof(T));
    raw_.size += n;
    return data();
  }
  // `v` (which must not lie in this buffer) before the values.
  void insert_front(View<T> v) {
    if (v.empty()) return;
    std::memcpy(static_cast<void*>(push_front_unset(v.size())), v.data(), std::size_t(v.size()) * sizeof(T));
  }

 private:
  buf_detail::RawBuf raw_;
};

}  // namespace quillet
