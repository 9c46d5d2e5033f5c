/*
 * Splits the values into blocks of 16 and keeps the minima of runs of 1, 2, 4 and more blocks. A
 * query scans the loose values at both ends and covers the whole blocks between them with two
 * stored runs.
 */
#include "report/range_min.h"

namespace quillet::cli {

void RangeMin::build(std::vector<std::uint32_t> values) {
  values_ = std::move(values);
  std::vector<std::uint32_t> blocks;
  for (std::size_t i = 0; i < values_.size(); i += block) {
    std::uint32_t m = values_[i];
    for (std::size_t k = i; k < i + block && k < values_.size(); ++k) m = values_[k] < m ? values_[k] : m;
    blocks.push_back(m);
  }
  levels_.push_back(std::move(blocks));
  // Each level joins two runs of the previous one, `span` blocks apart; 5 blocks give levels of 5,
  // 4 and 2 entries.
  for (std::size_t span = 1; 2 * span <= levels_[0].size(); span *= 2) {
    const std::vector<std::uint32_t>& prev = levels_.back();
    std::vector<std::uint32_t> next(prev.size() - span);
    for (std::size_t i = 0; i < next.size(); ++i) next[i] = prev[i] < prev[i + span] ? prev[i] : prev[i + span];
    levels_.push_back(std::move(next));
  }
}

std::uint32_t RangeMin::query(std::uint32_t first, std::uint32_t last) const {
  std::uint32_t m = 0xFFFF'FFFFu;
  if (values_.empty() || first > last) return m;
  if (last >= values_.size()) last = static_cast<std::uint32_t>(values_.size() - 1);
  std::uint32_t b0 = (first + block - 1) / block;  // the first whole block
  std::uint32_t b1 = (last + 1) / block;           // one past the last whole block
  if (b0 >= b1) {
    for (std::uint32_t i = first; i <= last; ++i) m = values_[i] < m ? values_[i] : m;
    return m;
  }
  for (std::uint32_t i = first; i < b0 * block; ++i) m = values_[i] < m ? values_[i] : m;
  for (std::uint32_t i = b1 * block; i <= last; ++i) m = values_[i] < m ? values_[i] : m;
  // Finds the largest k with 2^k <= b1 - b0. The two runs may overlap, which does a minimum no
  // harm: query(5, 70) has whole blocks 1 to 3, so k = 1 and the runs are blocks 1-2 and 2-3.
  std::size_t k = 0;
  while ((std::size_t{2} << k) <= b1 - b0) ++k;
  const std::vector<std::uint32_t>& level = levels_[k];
  std::uint32_t a = level[b0];
  std::uint32_t b = level[b1 - (std::size_t{1} << k)];
  m = a < m ? a : m;
  return b < m ? b : m;
}

}  // namespace quillet::cli
