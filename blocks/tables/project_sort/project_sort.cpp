// Bubble sort of A's rows into B by column 3, ties by the last column descending, through row T.
#include "project_sort.h"

namespace vyr {

namespace {

constexpr int32_t sortColumn = 3;

// Whether rows i and i + 1 of B change places. Every comparison is false with a NaN operand.
bool OutOfOrder(const vyrbcppMatrixVar<Access::Unchecked>& B, int32_t i, int32_t last) {
  const bool lastNotBelow = RawAt(B, i, last) >= RawAt(B, i + 1, last);
  if (!lastNotBelow && RawAt(B, i, sortColumn) >= RawAt(B, i + 1, sortColumn)) return true;
  return RawAt(B, i, sortColumn) > RawAt(B, i + 1, sortColumn);
}

void ExchangeRows(ProjectSort& b, int32_t i, int32_t m) {
  for (int32_t c = 0; c < m; ++c) {
    RawAt(b.T, 0, c) = RawAt(b.B, i, c);
    RawAt(b.B, i, c) = RawAt(b.B, i + 1, c);
    RawAt(b.B, i + 1, c) = RawAt(b.T, 0, c);
  }
}

}  // namespace

void ProjectSortModel(ProjectSort& b, void*) {
  const int32_t n = Rows(b.A);
  const int32_t m = Cols(b.A);
  Resize(b.T, 1, m, 0);
  Resize(b.B, n, m, 0);
  // Elements are reached without checks: write nothing unless the host gave both shapes.
  if (Rows(b.T) != 1 || Cols(b.T) != m || Rows(b.B) != n || Cols(b.B) != m) return;
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < m; ++c) RawAt(b.B, r, c) = RawAt(b.A, r, c);
  if (m <= sortColumn) return;  // no sort column: the rows stay in A's order
  // m > 3 here, so no header that A may carry makes this overflow.
  const int32_t last = m - 1;
  for (int32_t k = 0; k < n; ++k)
    for (int32_t i = 0; i < n - k - 1; ++i)
      if (OutOfOrder(b.B, i, last)) ExchangeRows(b, i, m);
}

}  // namespace vyr
