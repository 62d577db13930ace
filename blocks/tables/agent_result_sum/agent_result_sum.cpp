// Sums A(i, 1) x A(i, last) / A(i, 2) over the rows of X's inner matrices with column 2 above 0 or NaN.
#include "agent_result_sum.h"

#include "convert.h"

namespace vyr {

void AgentResultSumModel(AgentResultSum& b, void*) {
  if (!HasData(b.X)) return;
  const int32_t n = WrapMul(Rows(b.X), Cols(b.X));
  b.Total = +0.0;
  for (int32_t e = 0; e < n; ++e) {
    auto inner = MatrixAt(b.X, e);
    const int32_t w = Cols(inner);
    const int32_t h = Rows(inner);
    for (int32_t i = 0; i < h; ++i) {
      const double d = At(inner, i, 2);
      if (0.0 >= d) continue;  // +0.0, -0.0 and below; a NaN takes part
      const double factor = At(inner, i, 1);
      const double last = At(inner, i, w - 1);  // column 2 passed its check: w >= 3
      const double p = factor * last;
      const double divisor = At(inner, i, 2);
      const double q = p / divisor;
      const double sum = b.Total + q;
      b.Total = sum;
    }
  }
}

}  // namespace vyr
