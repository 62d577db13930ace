// One model call of every deliverable with a small input of its block's kind: its time and, in the
// table, its allocations per call.
#include <cstdlib>
#include <map>
#include <memory>

#include "bench.h"
#include "deliverables.h"

namespace vyrbench {

const Module& Load(const std::string& name) { return LoadedModule(name); }

Table MakeTable(int32_t rows, int32_t cols, const std::function<double(int32_t, int32_t)>& cell) {
  Table table(size_t(rows), std::vector<double>(size_t(cols), 0.0));
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t c = 0; c < cols; ++c) table[size_t(i)][size_t(c)] = cell(i, c);
  return table;
}

namespace {

// Every double variable from 2 on gets a positive value of its own (a gate is open).
void Doubles(BlockInstance& block) {
  for (int k = 2; k < block.VariableCount(); ++k)
    if (block.VariableKind(k) == Kind::Double) block.Set(k, 1.5 * k);
}

// A matrix of 1 x 2 per-agent tables of 25 rows and 4 columns, column 2 positive.
void AgentTables(BlockInstance& block) {
  SetMatrixOfMatrices(block.Slot(2), 1, 2);
  for (int32_t e = 0; e < 2; ++e)
    SetMatrix(InnerSlot(block.Slot(2), e), MakeTable(25, 4, [e](int32_t i, int32_t c) { return 1.0 + c + i + e; }));
}

double Cell(int32_t i, int32_t c) { return 1.0 + c + (i * 37 % 11); }

// The inputs of a model call, by block.
using Prepare = std::function<void(BlockInstance&)>;

const std::map<std::string, Prepare>& BlockScenes() {
  static const std::map<std::string, Prepare> scenes = {
      {"NetPayoff", Doubles},
      {"PayoffDifference", Doubles},
      {"PayoffPassFirst", Doubles},
      {"PayoffPassSecond", Doubles},
      {"NetPayoffPlus", Doubles},
      {"GatedPayoff", Doubles},
      {"ShareResult", Doubles},
      {"BudgetContest", Doubles},
      {"AgentEffect", [](BlockInstance&) {}},
      {"CentreEffect",
       [](BlockInstance& b) {
          SetMatrix(b.Slot(2), MakeTable(10, 10, Cell));
          b.Set(3, 1000);
        }},
      {"SpecificEfficiency", [](BlockInstance& b) { SetMatrix(b.Slot(2), MakeTable(100, 3, Cell)); }},
      {"ChartDataSelection",
       [](BlockInstance& b) {
          SetMatrix(b.Slot(2), MakeTable(50, 4, Cell));
          b.Set(3, 30);  // a partial row after 29 rows
          SetMatrix(b.Slot(4), MakeTable(50, 3, [](int32_t, int32_t) { return 1.5; }));
        }},
      {"AgentSplit",
       [](BlockInstance& b) {
          SetMatrix(b.Slot(2), MakeTable(50, 3, [](int32_t i, int32_t c) { return c == 0 ? i % 2 : Cell(i, c); }));
        }},
      {"AgentResultSum", AgentTables},
      {"AgentJoin", AgentTables},
      {"ProjectSort", [](BlockInstance& b) { SetMatrix(b.Slot(2), MakeTable(50, 5, Cell)); }},
      {"ColumnProduct",
       [](BlockInstance& b) {
          SetMatrix(b.Slot(2), MakeTable(50, 2, Cell));
          SetMatrix(b.Slot(3), MakeTable(50, 1, Cell));
        }},
      {"RunningTotals", [](BlockInstance& b) { SetMatrix(b.Slot(2), MakeTable(100, 4, Cell)); }},
  };
  return scenes;
}

}  // namespace

void AddModelRows() {
  for (const Deliverable& d : deliverables) {
    auto found = BlockScenes().find(d.block);
    if (found == BlockScenes().end()) {
      std::fprintf(stderr, "no benchmark input for the block %s of %s\n", d.block, d.name);
      std::exit(2);
    }
    AddRow({std::string("model call: ") + d.name, {d.name, d.signature, found->second}, "", 0},
           0.05, 1);
  }
}

}  // namespace vyrbench
