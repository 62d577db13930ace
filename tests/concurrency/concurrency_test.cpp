// Eight threads, each driving its own instances of every module, give the results that one thread
// alone gives, and no model call allocates, not even a thread's first; under ThreadSanitizer the run
// also shows that the modules share nothing unguarded.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing.h"

namespace {

using namespace vyrtest;

constexpr int threadCount = 8;
constexpr int callsPerInstance = CALLS_PER_INSTANCE;

const auto& modules = deliverables;

// A value that depends on the step and the place; now and then a NaN, an infinity or -0.0.
double Cell(int step, int32_t i, int32_t c) {
  const int v = (step * 7 + i * 5 + c * 3) % 29;
  if (v == 0) return FromBits(nanA);
  if (v == 1) return -0.0;
  if (v == 2) return 1e308 * 10;
  return v - 9 + 0.25 * c;
}

Table Cells(int step, int32_t rows, int32_t cols) {
  Table table(size_t(rows), std::vector<double>(size_t(cols), 0.0));
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t c = 0; c < cols; ++c) table[size_t(i)][size_t(c)] = Cell(step, i, c);
  return table;
}

// Inputs for step `step` of a block: shapes change from step to step, and some of them make
// index checks fail (too few columns, agent numbers out of range).
using Prepare = std::function<void(BlockInstance&, int)>;

// A matrix of 1 x 3 tables, some of them narrower than three columns.
void Tables(MatrixSlot* slot, int step) {
  SetMatrixOfMatrices(slot, 1, 3);
  for (int32_t e = 0; e < 3; ++e) SetMatrix(InnerSlot(slot, e), Cells(step + e, 2 + e, 1 + (step + e) % 5));
}

// Any block: every variable from 2 on gets a value of its kind that changes with the step.
void ByKind(BlockInstance& b, int step) {
  for (int k = 2; k < b.VariableCount(); ++k) switch (b.VariableKind(k)) {
      case Kind::Double:
        b.Set(k, Cell(step, k, 0));
        break;
      case Kind::Matrix:
        SetMatrix(b.Slot(k), Cells(step + k, 2 + (step + k) % 5, 1 + (step + k) % 4));
        break;
      case Kind::MatrixOfMatrices:
        Tables(b.Slot(k), step + k);
        break;
      case Kind::Signal:
        break;
    }
}

// The blocks whose inputs need a meaning of their own; every other block gets ByKind.
const std::map<std::string, Prepare>& Scenes() {
  static const std::map<std::string, Prepare> scenes = {
      {"ChartDataSelection",
       [](BlockInstance& b, int step) {
          SetMatrix(b.Slot(2), Cells(step, 4, 3 + step % 3));
          b.Set(3, 4 + step % 7);
          SetMatrix(b.Slot(4), Cells(step + 1, 5, 2 + step % 2));
        }},
      {"AgentSplit",
       [](BlockInstance& b, int step) {
          Table x = Cells(step, 5, 3);
          for (int32_t i = 0; i < 5; ++i) x[size_t(i)][0] = (step + i) % 4 - 1;  // agents -1 to 2 of 0 and 1
          SetMatrix(b.Slot(2), x);
        }},
  };
  return scenes;
}

const Prepare& SceneOf(const std::string& block) {
  static const Prepare byKind = ByKind;
  const auto found = Scenes().find(block);
  return found == Scenes().end() ? byKind : found->second;
}

uint64_t Mix(uint64_t digest, uint64_t value) {
  for (int byte = 0; byte < 8; ++byte) digest = (digest ^ ((value >> (8 * byte)) & 0xFF)) * 0x100000001B3ull;
  return digest;
}

uint64_t MixMatrix(uint64_t digest, MatrixSlot* slot, bool matrices) {
  digest = Mix(digest, HasBuffer(slot));
  digest = Mix(Mix(digest, uint64_t(RowsOf(slot))), uint64_t(ColsOf(slot)));
  if (matrices) {
    for (int32_t e = 0; e < RowsOf(slot) * ColsOf(slot); ++e) digest = MixMatrix(digest, InnerSlot(slot, e), false);
  } else {
    for (const auto& row : GetBits(slot))
      for (uint64_t bits : row) digest = Mix(digest, bits);
  }
  return digest;
}

// Every variable after every model call, folded into one number.
uint64_t Digest(uint64_t digest, BlockInstance& b) {
  for (int k = 2; k < b.VariableCount(); ++k) switch (b.VariableKind(k)) {
      case Kind::Double:
        digest = Mix(digest, b.GetBits(k));
        break;
      case Kind::Matrix:
        digest = MixMatrix(digest, b.Slot(k), false);
        break;
      case Kind::MatrixOfMatrices:
        digest = MixMatrix(digest, b.Slot(k), true);
        break;
      case Kind::Signal:
        break;
    }
  return digest;
}

// One instance of the module through all its model calls, every fifth with a refused index check.
uint64_t Drive(const Module& module, const Deliverable& d) {
  const Prepare& prepare = SceneOf(d.block);
  BlockInstance b(module, d.signature);
  uint64_t digest = 0xCBF29CE484222325ull;
  for (int step = 0; step < callsPerInstance; ++step) {
    prepare(b, step);
    Host().refuseChecks = step % 5 == 0 ? 1 : 0;
    const int64_t allocations = ModuleAllocations();  // -1 where the host cannot see them
    EXPECT_EQ(b.Model(), 0);
    EXPECT_EQ(ModuleAllocations(), allocations) << d.name << " allocated in a model call";
    Host().refuseChecks = 0;
    digest = Digest(digest, b);
  }
  return digest;
}

TEST(ConcurrencyTest, EightThreadsGiveTheResultsOfOne) {
  std::vector<std::unique_ptr<Module>> loaded;  // on this thread, before any other starts
  for (const Deliverable& d : modules) {
    loaded.push_back(std::make_unique<Module>(d.name));
    ASSERT_TRUE(loaded.back()->loaded()) << d.name;
  }
  const size_t count = std::size(modules);

  std::vector<uint64_t> alone(count);
  for (size_t m = 0; m < count; ++m) alone[m] = Drive(*loaded[m], modules[m]);

  // Each thread takes the modules in its own order, so that different modules and the same
  // module run side by side.
  std::vector<std::vector<uint64_t>> together(threadCount, std::vector<uint64_t>(count));
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < count; ++i) {
        const size_t m = (i + size_t(t) * 3) % count;
        together[size_t(t)][m] = Drive(*loaded[m], modules[m]);
      }
    });
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < threadCount; ++t)
    for (size_t m = 0; m < count; ++m) EXPECT_EQ(together[size_t(t)][m], alone[m]) << modules[m].name << ", thread " << t;
}

}  // namespace
