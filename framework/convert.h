// Int32 results as x86 gives them: double to int32, and dimension arithmetic that wraps.
#pragma once
#include <cstdint>

namespace vyr {

// NaN, the infinities and every value whose truncation lies outside the int32 range give
// -2147483648; only values known to fit are converted by the language.
constexpr int32_t TruncateToInt32(double value) {
  if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
  return INT32_MIN;
}

// The exact result of int32 dimension arithmetic (a sum, difference or product of two int32
// values, which int64 holds) reduced modulo 2^32, as the x86's 32-bit add, sub and imul leave it:
// WrapToInt32(int64_t{2147483647} + 1) is -2147483648, WrapToInt32(int64_t{65536} * 65536) is 0.
constexpr int32_t WrapToInt32(int64_t exact) { return static_cast<int32_t>(static_cast<uint32_t>(exact)); }

}  // namespace vyr
