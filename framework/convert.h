// Double to int32 as the x86 conversion gives it: truncation toward zero, -2147483648 otherwise.
#pragma once
#include <cstdint>

namespace vyr {

// NaN, the infinities and every value whose truncation lies outside the int32 range give
// -2147483648; only values known to fit are converted by the language.
constexpr int32_t TruncateToInt32(double value) {
  if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
  return INT32_MIN;
}

}  // namespace vyr
