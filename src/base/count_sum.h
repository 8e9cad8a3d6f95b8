#pragma once

#include <cstdint>
#include <limits>

namespace torva {

// The largest count a tally or a history holds. A sum that would pass it
// stays at it, so that counts too large to hold are still too large to show
// (every bulletin field shows it as asterisks) rather than wrapping round to
// a small, wrong number.
inline constexpr std::uint64_t kCountCeiling = std::numeric_limits<std::uint64_t>::max();

// a + b, or kCountCeiling where that would pass it.
constexpr std::uint64_t countSum(std::uint64_t a, std::uint64_t b) {
  return b > kCountCeiling - a ? kCountCeiling : a + b;
}

// Adds `n` to the count `sum`, stopping at kCountCeiling.
constexpr void addCount(std::uint64_t& sum, std::uint64_t n) { sum = countSum(sum, n); }

}  // namespace torva
