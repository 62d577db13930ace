// Stacks the rows of every inner matrix of X into Y, with the inner matrix's number in column 0.
#include "agent_join.h"

#include "convert.h"

namespace vyr {

void AgentJoinModel(AgentJoin& b, void*) {
  if (!HasData(b.X)) return;
  const int32_t n = WrapMul(Rows(b.X), Cols(b.X));
  int32_t w = 0;
  {
    auto first = MatrixAt(b.X, 0);
    w = Cols(first);  // inner matrix 0 alone decides the width
  }

  // Every inner matrix must have data before anything changes.
  int32_t t = 0;
  for (int32_t e = 0; e < n; ++e) {
    auto inner = MatrixAt(b.X, e);
    if (!HasData(inner)) return;
    t = WrapAdd(t, Rows(inner));
  }

  Resize(b.Y, t, WrapAdd(w, 1), 0);
  int32_t r = 0;
  for (int32_t e = 0; e < n; ++e) {
    auto inner = MatrixAt(b.X, e);
    const int32_t rows = Rows(inner);
    for (int32_t i = 0; i < rows; ++i) {
      for (int32_t col = 0; col < w; ++col) At(b.Y, r, col + 1) = At(inner, i, col);
      At(b.Y, r, 0) = static_cast<double>(e);
      r = WrapAdd(r, 1);  // wraps as t does when the rows add up past 2147483647
    }
  }
}

}  // namespace vyr
