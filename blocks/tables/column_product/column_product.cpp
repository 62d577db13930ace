// Copies X into Z, then multiplies Z(i, 1) by Y(i, 0) for the rows that X and Y both have.
#include "column_product.h"

#include <algorithm>

namespace vyr {

void ColumnProductModel(ColumnProduct& b, void*) {
  if (!HasData(b.X)) return;
  Assign(b.Z, b.X);
  if (!HasData(b.Y)) return;
  const int32_t rowsX = Rows(b.X);
  const int32_t rowsY = Rows(b.Y);
  const int32_t n = std::min(rowsX, rowsY);
  for (int32_t i = 0; i < n; ++i) {
    const CheckedElement p = At(b.Z, i, 1);
    const CheckedElement q = At(b.Y, i, 0);
    const double v = p * q;
    At(b.Z, i, 1) = v;
  }
}

}  // namespace vyr
