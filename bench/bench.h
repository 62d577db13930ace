// What the benchmark program's parts share: loaded modules, block instances made ready for model
// calls, and the rows of the closing table.
#pragma once
#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

#include "host.h"

namespace vyrbench {

using namespace vyrhost;

// Loaded on first use and kept for the whole run.
const Module& Load(const std::string& name);

// A module, the signature of its block, and how its inputs are laid out before the model calls.
struct Scene {
  std::string module;
  std::string signature;
  std::function<void(BlockInstance&)> prepare;
};

// One line of the table: the module's model calls beside a baseline when there is one.
struct Row {
  std::string label;
  Scene scene;
  std::string baseline;  // the baseline's benchmark name, empty when there is none
  double target = 0;     // highest ratio of module to baseline time; 0 when there is none
};

// Registers the module's benchmark (named after the label) and adds the row to the table.
void AddRow(const Row& row, double minTime, int repetitions);
void AddRows();  // the side-by-side ratios
void AddModelRows();  // one model call of each deliverable

Table MakeTable(int32_t rows, int32_t cols, const std::function<double(int32_t, int32_t)>& cell);

}  // namespace vyrbench
