#pragma once
// Sizes and positions leave the primitives as int.

#include <climits>
#include <cstddef>

namespace orvendel {

// n as an int, saturated at INT_MAX: a size of 3 GiB reads as 2147483647.
constexpr int size_to_int(std::size_t n) {
  return n > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

}  // namespace orvendel
