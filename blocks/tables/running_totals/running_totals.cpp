// Running totals of columns 2 and 3 of A into the two columns of B; a missing column reads 0.0.
#include "running_totals.h"

namespace vyr {

namespace {

// B(0, j) := A(0, c) as its 8 bytes.
void StartTotal(RunningTotals& b, int32_t j, int32_t c, int32_t cols) {
  if (c < cols)
    RawAt(b.B, 0, j) = RawAt(b.A, 0, c);
  else
    RawAt(b.B, 0, j) = 0.0;
}

// B(i, j) := A(i, c) + B(i - 1, j).
void AddRow(RunningTotals& b, int32_t i, int32_t j, int32_t c, int32_t cols) {
  const double a = c < cols ? double(RawAt(b.A, i, c)) : 0.0;
  const double sum = a + RawAt(b.B, i - 1, j);
  RawAt(b.B, i, j) = sum;
}

}  // namespace

void RunningTotalsModel(RunningTotals& b, void*) {
  if (!HasData(b.A)) return;
  const int32_t n = Rows(b.A);
  Resize(b.B, n, 2, 0);
  // Elements are reached without checks: write nothing unless the host gave the shape. A header
  // that claims no rows, or fewer than none, holds no row 0.
  if (Rows(b.B) != n || Cols(b.B) != 2 || n <= 0) return;
  const int32_t m = Cols(b.A);
  StartTotal(b, 0, 2, m);
  StartTotal(b, 1, 3, m);
  for (int32_t i = 1; i < n; ++i) {
    AddRow(b, i, 0, 2, m);
    AddRow(b, i, 1, 3, m);
  }
}

}  // namespace vyr
