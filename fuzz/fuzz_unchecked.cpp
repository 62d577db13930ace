// Fuzzes the blocks that reach elements without index checks: project sort and running totals.
// They must stay inside the host's buffers whatever the shapes and whatever the host does.
#include <algorithm>
#include <cmath>

#include "fuzz_host.h"

namespace {

using namespace vyrfuzz;

std::vector<std::vector<uint64_t>> RowsOf(const Snapshot& s) {
  std::vector<std::vector<uint64_t>> rows;
  for (int32_t i = 0; i < s.rows; ++i)
    rows.emplace_back(s.elements.begin() + i * s.cols, s.elements.begin() + (i + 1) * s.cols);
  return rows;
}

// B: the rows of A, reordered only where there is a column 3 to sort by; T: one row of A's width.
void Sort(const Run& r) {
  const Snapshot& A = r.before[2];
  const Snapshot B = Take(r.block, 3);
  const Snapshot T = Take(r.block, 4);
  const int32_t n = A.rows, m = A.cols;
  Expect(B.data() && B.rows == n && B.cols == m, "B is n x m");
  Expect(T.data() && T.rows == 1 && T.cols == m, "T is 1 x m");
  if (m <= 3 || n < 2) {
    Expect(B.elements == A.elements, "without a sort column B is A");
    return;
  }
  auto sortedRows = [](const Snapshot& s) {
    auto rows = RowsOf(s);
    std::sort(rows.begin(), rows.end());
    return rows;
  };
  Expect(sortedRows(A) == sortedRows(B), "B holds the rows of A");
  bool numbers = true;
  for (int32_t i = 0; i < n; ++i)
    numbers = numbers && !std::isnan(A.ValueAt(i, 3)) && !std::isnan(A.ValueAt(i, m - 1));
  for (int32_t i = 0; numbers && i + 1 < n; ++i)
    Expect(B.ValueAt(i, 3) <= B.ValueAt(i + 1, 3), "B ascends in column 3");
}

// B: n x 2, row 0 holding A(0, 2) and A(0, 3) as they are.
void Totals(const Run& r) {
  const Snapshot& A = r.before[2];
  const Snapshot B = Take(r.block, 3);
  if (!A.data()) {
    Expect(B == r.before[3], "A without data leaves B");
    return;
  }
  Expect(B.data() && B.rows == A.rows && B.cols == 2, "B is n x 2");
  if (A.rows > 0 && A.cols > 3)
    Expect(B.At(0, 0) == A.At(0, 2) && B.At(0, 1) == A.At(0, 3), "row 0 of B is A(0, 2) and A(0, 3)");
}

const std::vector<Block>& Blocks() {
  static const std::vector<Block> blocks = {
      {"ProjectSort", {3, 4}, Sort},
      {"RunningTotals", {3}, Totals},
  };
  return blocks;
}

}  // namespace

VYR_FUZZ_TARGET(Blocks)
