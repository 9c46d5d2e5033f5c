// The least of any range of a fixed list of values, in constant time after
// one pass: a sparse table over blocks of values. A diagnostic over many
// lines asks for the widest line and the least indent among them, and a
// file may have thousands of such diagnostics.
#pragma once

#include <cstdint>
#include <vector>

namespace quillet::cli {

class RangeMin {
 public:
  void build(std::vector<std::uint32_t> values);
  // The least of values [first, last]; 0xFFFFFFFF for an empty range.
  [[nodiscard]] std::uint32_t query(std::uint32_t first, std::uint32_t last) const;
  [[nodiscard]] bool built() const { return !values_.empty(); }

 private:
  static constexpr std::uint32_t block = 16;
  std::vector<std::uint32_t> values_;
  std::vector<std::vector<std::uint32_t>> levels_;  // level k: minimum of 2^k blocks
};

}  // namespace quillet::cli
