// Fuzzes the blocks of tables/ that reach every element behind the host's index check and have no
// matrix of matrices or setup parameter, whatever they copy, resize and write (a column, or every
// element of a resized output): specific efficiency and column product.
#include <algorithm>

#include "fuzz_host.h"

namespace {

using namespace vyrfuzz;

constexpr uint64_t thousand = 0x408F400000000000;  // 1000.0

// y: x with one more column, 1000.0 there where x(i, 2) is a zero or missing.
void Efficiency(const Run& r) {
  const Snapshot& x = r.before[2];
  const Snapshot y = Take(r.block, 3);
  if (!x.data()) {
    Expect(y == r.before[3], "x without data leaves y");
    return;
  }
  const int32_t n = x.rows, m = x.cols;
  Expect(y.data() && y.rows == n && y.cols == m + 1, "y is n x (m + 1)");
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t c = 0; c < m; ++c) Expect(y.At(i, c) == x.At(i, c), "y keeps the cells of x");
    const uint64_t divisor = m > 2 ? x.At(i, 2) : 0;
    if ((divisor << 1) == 0) Expect(y.At(i, m) == thousand, "a zero divisor gives 1000.0");
  }
}

// Z: X with column 1 multiplied by column 0 of Y in the rows both have.
void Product(const Run& r) {
  const Snapshot& X = r.before[2];
  const Snapshot& Y = r.before[3];
  const Snapshot Z = Take(r.block, 4);
  if (!X.data()) {
    Expect(Z == r.before[4], "X without data leaves Z");
    return;
  }
  Expect(Z.data() && Z.rows == X.rows && Z.cols == X.cols, "Z has the shape of X");
  const int32_t n = Y.data() ? std::min(X.rows, Y.rows) : 0;
  for (int32_t i = 0; i < X.rows; ++i)
    for (int32_t c = 0; c < X.cols; ++c)
      if (c != 1 || i >= n) Expect(Z.At(i, c) == X.At(i, c), "every other cell of Z is X's");
}

const std::vector<Block>& Blocks() {
  static const std::vector<Block> blocks = {
      {"SpecificEfficiency", {3}, Efficiency},
      {"ColumnProduct", {4}, Product},
  };
  return blocks;
}

}  // namespace

VYR_FUZZ_TARGET(Blocks)
