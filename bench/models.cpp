// One model call of every deliverable with a small input of its block's kind: its time and, in the
// table, its allocations per call.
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

double Cell(int32_t i, int32_t c) { return 1.0 + c + (i * 37 % 11); }

// The inputs of a model call.
using Prepare = std::function<void(BlockInstance&)>;

// Any block: every double from 2 on a positive value of its own (a gate is open), every matrix 50 x 4,
// every matrix of matrices 1 x 2 tables of 25 x 4.
void ByKind(BlockInstance& block) {
  for (int k = 2; k < block.VariableCount(); ++k) switch (block.VariableKind(k)) {
      case Kind::Double:
        block.Set(k, 1.5 * k);
        break;
      case Kind::Matrix:
        SetMatrix(block.Slot(k), MakeTable(50, 4, Cell));
        break;
      case Kind::MatrixOfMatrices:
        SetMatrixOfMatrices(block.Slot(k), 1, 2);
        for (int32_t e = 0; e < 2; ++e)
          SetMatrix(InnerSlot(block.Slot(k), e),
                    MakeTable(25, 4, [e](int32_t i, int32_t c) { return 1.0 + c + i + e; }));
        break;
      case Kind::Signal:
        break;
    }
}

// The blocks whose inputs need a meaning of their own; every other block gets ByKind.
const std::map<std::string, Prepare>& BlockScenes() {
  static const std::map<std::string, Prepare> scenes = {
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
  };
  return scenes;
}

}  // namespace

void AddModelRows() {
  for (const Deliverable& d : deliverables) {
    const auto found = BlockScenes().find(d.block);
    const Prepare prepare = found == BlockScenes().end() ? Prepare(ByKind) : found->second;
    AddRow({std::string("model call: ") + d.name, {d.name, d.signature, prepare}, "", 0}, 0.05, 1);
  }
}

}  // namespace vyrbench
