// Fuzzes the blocks with matrices of matrices or a setup parameter: chart data selection, agent
// split, agent join and agent result sum.
#include <algorithm>
#include <cmath>

#include "fuzz_host.h"

namespace {

using namespace vyrfuzz;

constexpr int32_t mostAgents = 64;  // larger counts ask the host for more than it can hold

// z: the counted rows of x, each with one more cell, plus a partial row while x has one more.
void Chart(const Run& r) {
  const Snapshot& x = r.before[2];
  const double limit = FromBits(r.before[3].bits);
  const Snapshot& y = r.before[4];
  const Snapshot z = Take(r.block, 5);
  if (!x.data() || !y.data()) {
    Expect(z == r.before[5], "x or y without data leaves z");
    return;
  }
  const int32_t a = r.parameter;
  int32_t s = 0, count = 0;
  for (int32_t i = 0; i < y.rows; ++i) {
    const double cell = a >= 0 && a < y.cols ? y.ValueAt(i, a) : 0.0;
    const double sum = double(s) + cell;
    s = Truncate(sum);
    if (double(s) < limit || std::isnan(limit)) ++count;
  }
  const int32_t rows = count >= x.rows ? count : count + 1;
  Expect(z.data() && z.rows == rows && z.cols == x.cols + 1, "z has the counted rows and one more column");
  for (int32_t k = 0; k < std::min(rows, x.rows); ++k)
    for (int32_t c = 0; c < x.cols; ++c) Expect(z.At(k, c) == x.At(k, c), "z keeps the cells of x");
}

// Y: 1 x num per-agent tables, each holding the rows of X that name its agent, without column 0.
void Split(const Run& r) {
  const Snapshot& X = r.before[2];
  const Snapshot Y = Take(r.block, 3);
  if (!X.data()) {
    Expect(Y == r.before[3], "X without data leaves Y");
    return;
  }
  const int32_t agents = std::max(r.parameter, 0);
  const int32_t m = std::max(X.cols - 1, 0);
  Expect(Y.data() && Y.rows == 1 && Y.cols == agents, "Y is 1 x num");
  std::vector<std::vector<int32_t>> rowsOf(static_cast<size_t>(agents));
  for (int32_t j = 0; X.cols > 0 && j < X.rows; ++j) {
    const int32_t k = Truncate(X.ValueAt(j, 0));
    if (k >= 0 && k < agents) rowsOf[size_t(k)].push_back(j);
  }
  for (int32_t k = 0; k < agents; ++k) {
    const Snapshot& inner = Y.inner[size_t(k)];
    const auto& rows = rowsOf[size_t(k)];
    Expect(inner.data() && inner.rows == int32_t(rows.size()) && inner.cols == m, "agent k's table has its rows");
    for (size_t i = 0; i < rows.size(); ++i)
      for (int32_t c = 0; c < m; ++c)
        Expect(inner.At(int32_t(i), c) == X.At(rows[i], c + 1), "a placed row keeps its cells");
  }
}

// Y: every row of every inner matrix, led by the inner matrix's number, as wide as inner matrix 0.
void Join(const Run& r) {
  const Snapshot& X = r.before[2];
  const Snapshot Y = Take(r.block, 3);
  const bool complete =
      X.data() && std::all_of(X.inner.begin(), X.inner.end(), [](const Snapshot& s) { return s.data(); });
  if (!complete) {
    Expect(Y == r.before[3], "an X or inner matrix without data leaves Y");
    return;
  }
  const int32_t w = X.inner.empty() ? 0 : X.inner[0].cols;
  int32_t t = 0;
  for (const Snapshot& inner : X.inner) t += inner.rows;
  Expect(Y.data() && Y.rows == t && Y.cols == w + 1, "Y is t x (w + 1)");
  int32_t row = 0;
  for (size_t e = 0; e < X.inner.size(); ++e)
    for (int32_t i = 0; i < X.inner[e].rows; ++i, ++row) {
      Expect(Y.At(row, 0) == BitsOf(double(e)), "column 0 holds the inner matrix's number");
      for (int32_t c = 0; c < w; ++c) {
        const uint64_t cell = c < X.inner[e].cols ? X.inner[e].At(i, c) : BitsOf(0.0);
        Expect(Y.At(row, c + 1) == cell, "a joined row keeps its cells; missing ones read 0.0");
      }
    }
}

void Sum(const Run& r) {
  if (!r.before[2].data()) Expect(r.block.GetBits(4) == r.before[4].bits, "X without data leaves Total");
}

const std::vector<Block>& Blocks() {
  static const std::vector<Block> blocks = {
      {"ChartDataSelection", {5}, Chart, "a"},
      {"AgentSplit", {3}, Split, "num", mostAgents},
      {"AgentJoin", {3}, Join},
      {"AgentResultSum", {4}, Sum},
  };
  return blocks;
}

}  // namespace

VYR_FUZZ_TARGET(Blocks)
