// Side-by-side benchmarks: a module through its entry point against a baseline that does the same
// work without the framework, calling the same host services through the same function pointers.
#include <dlfcn.h>

#include <cstring>
#include <random>

#include "bench.h"
#include "floating_point_guard.h"

namespace vyrbench {

namespace {

using vyr::ArrayAccessData;

using IndexCheck = int32_t(VYR_STDCALL*)(MatrixSlot*, int32_t, int32_t, int32_t, const char*, int32_t);
using AccessData = int32_t(VYR_STDCALL*)(MatrixSlot*, ArrayAccessData*);
using ResizeArray = int32_t(VYR_STDCALL*)(MatrixSlot*, int32_t, int32_t, int32_t, int32_t);
using CopyArray = int32_t(VYR_STDCALL*)(MatrixSlot*, MatrixSlot*);

// A service as a module finds it: exported by this executable.
template <class Function>
Function Service(const char* name) {
  // A null name gives the handle of the executable itself, so a service is found only if the
  // executable exports it. A missing service aborts rather than leaving a null pointer to call.
  void* self = dlopen(nullptr, RTLD_NOW);
  auto function = reinterpret_cast<Function>(dlsym(self, name));
  dlclose(self);
  if (!function) std::abort();
  return function;
}

double* Elements(MatrixSlot* slot) {
  // The doubles start 8 bytes past the start of the buffer and are read row-major, as the index
  // arithmetic here assumes.
  return reinterpret_cast<double*>(reinterpret_cast<unsigned char*>(slot->buffer) + 8);
}

// ---- Model call overhead: payoff5 against the guard around a direct call of the same formula.

void PrepareNetPayoff(BlockInstance& block) {
  // Slots 2 to 4 are the three doubles after the two signals; they give a payoff of 10.5 - 3.25 -
  // 2.0 = 5.25.
  block.Set(2, 10.5);
  block.Set(3, 3.25);
  block.Set(4, 2.0);
}

// Kept out of line so each iteration makes a real call, as the module path does. The doubles sit 8
// bytes apart from byte offset 2, so memcpy reads them without assuming alignment.
__attribute__((noinline)) void NetPayoffDirect(unsigned char* area) {
  double in1, in2, in3;
  std::memcpy(&in1, area + 2, 8);
  std::memcpy(&in2, area + 10, 8);
  std::memcpy(&in3, area + 18, 8);
  const double t = in1 - in2;
  const double payoff = t - in3;
  std::memcpy(area + 26, &payoff, 8);
}

void GuardedDirectCall(benchmark::State& state) {
  ResetHost();
  BlockInstance block(Load("payoff5"), "{SSDDDD}");
  PrepareNetPayoff(block);
  for (auto _ : state) {
    // The guard is built and destroyed in every iteration, so its cost is counted per call.
    vyr::FloatingPointGuard guard;
    NetPayoffDirect(block.record.varArea);
  }
}

// ---- Checked access: specific_efficiency3 against the same host calls, five checks per row.

constexpr int32_t efficiencyRows = 100'000;

void PrepareEfficiency(BlockInstance& block) {
  SetMatrix(block.Slot(2), MakeTable(efficiencyRows, 3, [](int32_t i, int32_t c) {
              // The divisor in column 2 runs from 1 to 7 and is never zero, so every row takes all
              // five lookups: a y write, a zero test, a dividend, a divisor and a second y write.
              return c == 2 ? 1.0 + i % 7 : 10.0 * c + i;  // no zero divisor: five checks on every row
            }));
}

void EfficiencyByHand(benchmark::State& state) {
  ResetHost();
  BlockInstance block(Load("specific_efficiency3"), "{SSMDMD}");
  PrepareEfficiency(block);
  const auto check = Service<IndexCheck>("vyrVarArrayIndexCheck");
  const auto accessData = Service<AccessData>("vyrGetVarArrayAccessData");
  const auto resize = Service<ResizeArray>("vyrResizeVarArray");
  const auto copy = Service<CopyArray>("vyrCopyVarArray");
  MatrixSlot* const x = block.Slot(2);
  MatrixSlot* const y = block.Slot(3);
  double scratch = 0;
  // When the check fails, the lookup points at a scratch value of 0, so a write goes nowhere and a
  // read sees 0.
  auto element = [&](MatrixSlot* slot, int32_t i, int32_t c, const char* name) {
    if (!check(slot, i, c, 14, name, 0)) {
      scratch = 0;
      return &scratch;
    }
    return Elements(slot) + int64_t(i) * slot->buffer->cols + c;
  };
  for (auto _ : state) {
    if (!x->buffer) continue;
    const int32_t n = x->buffer->rows;
    const int32_t m = x->buffer->cols;
    // Y first becomes a copy of x and is then widened by one column; that new column m is the one
    // the row loop writes.
    copy(y, x);
    ArrayAccessData access;
    accessData(y, &access);
    resize(y, n, m + 1, 1, 0);
    // For example, row 3 has x(3,1) = 13 and x(3,2) = 1 + 3 % 7 = 4, so y(3,m) becomes 3.25.
    for (int32_t i = 0; i < n; ++i) {
      *element(y, i, m, "y") = 1000.0;
      if (*element(x, i, 2, "x") == 0.0) continue;
      const double dividend = *element(x, i, 1, "x");
      const double divisor = *element(x, i, 2, "x");
      *element(y, i, m, "y") = dividend / divisor;
    }
  }
}

// ---- Unchecked access: project_sort3 against the same bubble sort on a plain array.

constexpr int32_t sortRows = 2'000, sortCols = 5;

Table SortInput() {
  // A fixed seed gives the module and the baseline the same table every time. The other columns
  // take values from 0 to 999.
  std::mt19937_64 random(7);
  return MakeTable(sortRows, sortCols, [&](int32_t i, int32_t c) {
    return c == 0 ? double(i) : double(random() % 1000);  // ties in column 3 are frequent
  });
}

void PrepareSort(BlockInstance& block) { SetMatrix(block.Slot(2), SortInput()); }

void SortByHand(benchmark::State& state) {
  const Table input = SortInput();
  // B is refilled from a in each iteration, so every pass sorts unsorted data.
  std::vector<double> a, b(sortRows * sortCols), t(sortCols);
  for (const auto& row : input) a.insert(a.end(), row.begin(), row.end());
  // The shape is known only at run time, as in the module.
  int32_t n = int32_t(input.size()), m = int32_t(input[0].size());
  // Hiding n and m from the optimizer stops it from specialising the loops for a fixed shape.
  benchmark::DoNotOptimize(n);
  benchmark::DoNotOptimize(m);
  const int32_t last = m - 1;
  for (auto _ : state) {
    for (int32_t r = 0; r < n; ++r)
      for (int32_t c = 0; c < m; ++c) b[r * m + c] = a[r * m + c];
    // With n = 2000 this makes about two million comparisons per iteration.
    for (int32_t k = 0; k < n; ++k)
      for (int32_t i = 0; i < n - k - 1; ++i) {
        double* const upper = &b[i * m];
        double* const lower = &b[(i + 1) * m];
        const bool lastNotBelow = upper[last] >= lower[last];
        // A higher column 3 moves down. On a tie in column 3, the row whose last column is lower
        // moves down, so ties end up ordered by the last column in descending order.
        const bool exchange = (!lastNotBelow && upper[3] >= lower[3]) || upper[3] > lower[3];
        if (!exchange) continue;
        for (int32_t c = 0; c < m; ++c) {
          t[c] = upper[c];
          upper[c] = lower[c];
          lower[c] = t[c];
        }
      }
    // These calls keep the sorted rows from being discarded as unused.
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
}

// ---- Unchecked access: running_total4 against a plain loop after the same host resize.

constexpr int32_t totalRows = 1'000'000;

void PrepareTotals(BlockInstance& block) {
  SetMatrix(block.Slot(2), MakeTable(totalRows, 4, [](int32_t i, int32_t c) { return c + 0.25 * (i % 8); }));
}

void TotalsByHand(benchmark::State& state) {
  ResetHost();
  BlockInstance block(Load("running_total4"), "{SSMDMD}");
  PrepareTotals(block);
  const auto accessData = Service<AccessData>("vyrGetVarArrayAccessData");
  const auto resize = Service<ResizeArray>("vyrResizeVarArray");
  MatrixSlot* const A = block.Slot(2);
  MatrixSlot* const B = block.Slot(3);
  for (auto _ : state) {
    if (!A->buffer) continue;
    const int32_t n = A->buffer->rows;
    const int32_t m = A->buffer->cols;
    ArrayAccessData access;
    accessData(B, &access);
    // B becomes n x 2 and holds running totals of columns 2 and 3 of A.
    resize(B, n, 2, 0, 0);
    const double* const a = Elements(A);
    double* const b = Elements(B);
    // Row 0 seeds the totals. With m = 4, row 1 then gives b[2] = 2.25 + 2.0 = 4.25.
    b[0] = a[2];
    b[1] = a[3];
    for (int32_t i = 1; i < n; ++i) {
      b[2 * i] = a[int64_t(i) * m + 2] + b[2 * (i - 1)];
      b[2 * i + 1] = a[int64_t(i) * m + 3] + b[2 * (i - 1) + 1];
    }
    benchmark::ClobberMemory();
  }
}

}  // namespace

void AddRows() {
  // Each baseline is registered under the exact name the row's baseline field gives, because the
  // median is looked up by that name.
  benchmark::RegisterBenchmark("baseline: guard around a direct call", GuardedDirectCall)->MinTime(0.2)->Repetitions(5);
  // A target of 1.15 lets the module take at most 15% longer than its baseline.
  AddRow({"model call overhead: payoff5", {"payoff5", "{SSDDDD}", PrepareNetPayoff},
          "baseline: guard around a direct call", 1.15},
         0.2, 5);

  benchmark::RegisterBenchmark("baseline: same host calls by hand", EfficiencyByHand)->MinTime(0.2)->Repetitions(5);
  AddRow({"checked access: specific_efficiency3 1e5 rows", {"specific_efficiency3", "{SSMDMD}", PrepareEfficiency},
          "baseline: same host calls by hand", 1.15},
         0.2, 5);

  benchmark::RegisterBenchmark("baseline: bubble sort on a plain array", SortByHand)->MinTime(0.2)->Repetitions(5);
  // The rows for unchecked access allow up to 25% more than the baseline.
  AddRow({"unchecked access: project_sort3 2000 x 5", {"project_sort3", "{SSMDMDMD}", PrepareSort},
          "baseline: bubble sort on a plain array", 1.25},
         0.2, 5);

  benchmark::RegisterBenchmark("baseline: plain loop after the resize", TotalsByHand)->MinTime(0.2)->Repetitions(5);
  AddRow({"unchecked access: running_total4 1e6 rows", {"running_total4", "{SSMDMD}", PrepareTotals},
          "baseline: plain loop after the resize", 1.25},
         0.2, 5);
}

}  // namespace vyrbench
