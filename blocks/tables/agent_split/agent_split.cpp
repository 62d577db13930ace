// Appends every row of X, without its agent number in column 0, to the matrix of its agent in Y.
#include "agent_split.h"

#include "convert.h"

namespace vyr {

void AgentSplitModel(AgentSplit& b, void*) {
  if (!HasData(b.X)) return;
  const int32_t w = Cols(b.X);
  const int32_t h = Rows(b.X);
  const int32_t m = w > 0 ? w - 1 : 0;            // no columns, or a negative count: 0 x 0 matrices
  const int32_t agents = b.num > 0 ? b.num : 0;  // a negative count acts as 0

  Resize(b.Y, 1, agents, 0);
  for (int32_t i = 0; i < agents; ++i) {
    auto inner = MatrixAt(b.Y, i);
    Resize(inner, 0, m, 0);  // does nothing for a matrix the host did not give
  }
  if (w <= 0) return;  // no column 0: no row names an agent

  for (int32_t j = 0; j < h; ++j) {
    const int32_t k = TruncateToInt32(At(b.X, j, 0));
    auto inner = MatrixAt(b.Y, k);
    if (!inner.bound) continue;  // no such agent: the row is dropped
    const int32_t n = Rows(inner);
    Resize(inner, WrapAdd(n, 1), m, 1);
    for (int32_t col = 1; col < w; ++col)
      At(inner, WrapSub(Rows(inner), 1), col - 1) = At(b.X, j, col);
  }
}

}  // namespace vyr
