// Appends to a copy of x the quotient of columns 1 and 2, or 1000.0 where column 2 is zero.
#include "specific_efficiency.h"

#include <cstring>

#include "convert.h"

namespace vyr {

namespace {

constexpr double noDivisor = 1000.0;

// +0.0 or -0.0: every bit but the sign is clear.
bool IsZero(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return (bits & 0x7FFF'FFFF'FFFF'FFFFull) == 0;
}

}  // namespace

void SpecificEfficiencyModel(SpecificEfficiency& b, void*) {
  if (!HasData(b.x)) return;
  const int32_t n = Rows(b.x);
  const int32_t m = Cols(b.x);
  Assign(b.y, b.x);
  Resize(b.y, n, WrapAdd(m, 1), 1);  // a width of 2147483647 asks for -2147483648
  for (int32_t i = 0; i < n; ++i) {
    At(b.y, i, m) = noDivisor;
    if (IsZero(At(b.x, i, 2))) continue;
    const double dividend = At(b.x, i, 1);
    const double divisor = At(b.x, i, 2);
    const double q = dividend / divisor;
    At(b.y, i, m) = q;
  }
}

}  // namespace vyr
