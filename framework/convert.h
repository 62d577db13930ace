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

// Int32 dimension arithmetic as the x86's 32-bit add, sub and imul leave it: the exact result
// reduced modulo 2^32, with no signed overflow on the way. WrapAdd(2147483647, 1) is -2147483648,
// WrapMul(65536, 65536) is 0.
constexpr int32_t WrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
constexpr int32_t WrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
constexpr int32_t WrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }

}  // namespace vyr
