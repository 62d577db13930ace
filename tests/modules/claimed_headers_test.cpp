// Every module with matrices, with every matrix slot (and inner matrix 0 of a matrix of matrices) in
// every state at once: no data, full, or a header whose rows or columns are zero or negative, down to
// -2147483648, over an empty buffer; the host granting everything or refusing resizes, copies or
// checks. No module touches memory outside a host buffer (AddressSanitizer watches the native run).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "testing.h"

namespace {

using namespace vyrtest;

constexpr int32_t dims[] = {std::numeric_limits<int32_t>::min(), -1, 0, 2, 4};

// Sets a slot; the flag says whether it holds a matrix of matrices.
using State = std::pair<std::string, std::function<void(MatrixSlot*, bool)>>;

Table Filled(int32_t rows, int32_t cols) {
  Table t(size_t(rows), std::vector<double>(size_t(cols), 0.0));
  double v = 1;
  for (auto& row : t)
    for (double& cell : row) cell = v++;
  return t;
}

void SetFull(MatrixSlot* slot, bool matrices, int32_t rows, int32_t cols) {
  if (!matrices) return SetMatrix(slot, Filled(rows, cols));
  SetMatrixOfMatrices(slot, rows, cols);
  for (int32_t e = 0; e < rows * cols; ++e) SetMatrix(InnerSlot(slot, e), Filled(3, 5));
}

// The states of a slot of each kind.
std::vector<State> States(bool matrices) {
  std::vector<State> states = {{"no data", [](MatrixSlot* slot, bool) { FreeMatrix(slot); }}};
  for (int32_t rows : dims)
    for (int32_t cols : dims) {
      const std::string shape = std::to_string(rows) + " x " + std::to_string(cols);
      if (rows > 0 && cols > 0) {
        states.push_back({shape, [=](MatrixSlot* slot, bool m) { SetFull(slot, m, rows, cols); }});
        continue;
      }
      states.push_back({"claims " + shape, [=](MatrixSlot* slot, bool m) {
                          if (m) SetClaimedMatrixOfMatrices(slot, rows, cols, 0);
                          else SetClaimedMatrix(slot, rows, cols, {});
                        }});
      if (matrices)
        states.push_back({"1 x 2, inner 0 claims " + shape, [=](MatrixSlot* slot, bool) {
                            SetFull(slot, true, 1, 2);
                            SetClaimedMatrix(InnerSlot(slot, 0), rows, cols, {});
                          }});
    }
  return states;
}

struct Faults {
  const char* what;
  int fullResizes, refuseResizes, refuseCopies, refuseChecks;
};
constexpr Faults faults[] = {{"granted", 0, 0, 0, 0},
                             {"resizes refused", 0, 99, 0, 0},
                             {"the first resize granted, the others refused", 1, 99, 0, 0},
                             {"copies refused", 0, 0, 99, 0},
                             {"checks refused", 0, 0, 0, 3}};

class ClaimedHeaders : public HostTest, public ::testing::WithParamInterface<Deliverable> {};

TEST_P(ClaimedHeaders, TouchNothingOutsideABuffer) {
  const Deliverable& d = GetParam();
  Module module(d.name);
  std::vector<int> slots;
  std::vector<std::vector<State>> states;
  {
    BlockInstance probe(module, d.signature);
    for (int k = 0; k < probe.VariableCount(); ++k)
      if (probe.VariableKind(k) == Kind::Matrix || probe.VariableKind(k) == Kind::MatrixOfMatrices) {
        slots.push_back(k);
        states.push_back(States(probe.VariableKind(k) == Kind::MatrixOfMatrices));
      }
  }
  if (slots.empty()) GTEST_SKIP() << "no matrices";

  std::vector<size_t> pick(slots.size(), 0);  // the state of each slot: every combination in turn
  for (bool more = true; more;) {
    for (const Faults& f : faults) {
      std::string what = f.what;
      for (size_t s = 0; s < slots.size(); ++s)
        what += "; #" + std::to_string(slots[s]) + " " + states[s][pick[s]].first;
      SCOPED_TRACE(what);
      ResetHost();
      BlockInstance block(module, d.signature);
      for (size_t s = 0; s < slots.size(); ++s)
        states[s][pick[s]].second(block.Slot(slots[s]),
                                  block.VariableKind(slots[s]) == Kind::MatrixOfMatrices);
      for (int k = 2; k < block.VariableCount(); ++k)
        if (block.VariableKind(k) == Kind::Double) block.Set(k, 10);
      Host().fullResizes = f.fullResizes;
      Host().refuseResizes = f.refuseResizes;
      Host().refuseCopies = f.refuseCopies;
      Host().refuseChecks = f.refuseChecks;
      ASSERT_EQ(block.Model(), 0);
    }
    more = false;
    for (size_t s = 0; s < slots.size() && !more; ++s) {
      more = ++pick[s] < states[s].size();
      if (!more) pick[s] = 0;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllModules, ClaimedHeaders, ::testing::ValuesIn(deliverables),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
