// Tests of the agent join module: inner matrices stacked with their numbers, width, untouched Y.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "testing.h"

namespace {

using namespace vyrtest;

// Slot numbers of X and Y in the block. The host log names the slots as #2 and #3, and the log
// checks below match on those names.
constexpr int X = 2, Y = 3;
constexpr const char* signature = "{SSMMDMD}";
// Built from the bits nanA, so that its exact payload can be traced from X into Y.
const double nan = FromBits(nanA);

// An inner matrix: its rows and columns, or no data.
struct Inner {
  Table cells;
  // The width to give a matrix that has no rows, since its shape cannot come from its cells.
  int32_t cols = -1;  // for a matrix of no rows
  // When false, SetX leaves this inner slot of X without a matrix.
  bool data = true;
};

// An inner matrix that SetX skips, leaving that element of X without data.
const Inner noData{{}, 0, false};

// Shapes X as rows by cols and gives the e-th entry of inners to inner slot e. Slots past the end
// of inners, or whose entry has no data, keep no matrix.
void SetX(BlockInstance& block, int32_t rows, int32_t cols, const std::vector<Inner>& inners) {
  SetMatrixOfMatrices(block.Slot(X), rows, cols);
  for (size_t e = 0; e < inners.size(); ++e)
    if (inners[e].data) SetMatrix(InnerSlot(block.Slot(X), int32_t(e)), inners[e].cells, inners[e].cols);
}

struct Case {
  const char* what;
  int32_t rows, cols;
  std::vector<Inner> x;
  Table y;
  // Read only when y has no rows, to give the expected width of Y.
  int32_t yCols = -1;  // for a Y of no rows
};

// Each expected Y row is an inner matrix's number followed by one of its rows, and Y is one column
// wider than inner matrix 0. In the worked example, inner 0 gives {0, 10, 20} and inner 1 gives
// two rows numbered 1. In "every inner matrix empty", inner 0 has 3 columns, so yCols is 4.
const Case cases[] = {
    {"worked example", 1, 2, {{{{10, 20}}}, {{{30, 40}, {50, 60}}}}, {{0, 10, 20}, {1, 30, 40}, {1, 50, 60}}},
    {"2 x 2: numbered in row-major order", 2, 2, {{{{5}}}, {{{6}}}, {{{7}}}, {{{8}}}},
     {{0, 5}, {1, 6}, {2, 7}, {3, 8}}},
    {"an inner matrix without rows adds none", 1, 3, {{{{1, 2}}}, {{}, 2}, {{{3, 4}, {5, 6}}}},
     {{0, 1, 2}, {2, 3, 4}, {2, 5, 6}}},
    {"narrower inner matrix: missing cells read 0.0", 1, 2, {{{{1, 2, 3}}}, {{{4, 5}}}},
     {{0, 1, 2, 3}, {1, 4, 5, 0}}},
    {"wider inner matrix: its further columns are left", 1, 2, {{{{1, 2}}}, {{{3, 4, 5}}}}, {{0, 1, 2}, {1, 3, 4}}},
    {"inner matrix 0 without columns decides the width", 1, 2, {{{}, 0}, {{{7, 8}}}}, {{1}}},
    {"inner matrix 0 of rows without columns", 2, 1, {{{{}, {}}}, {{{7, 8}}}}, {{0}, {0}, {1}}},
    {"X of 1 x 0", 1, 0, {}, {}, 1},
    {"X of 0 x 0", 0, 0, {}, {}, 1},
    {"X of 0 x 3", 0, 3, {}, {}, 1},
    {"every inner matrix empty", 1, 2, {{{}, 3}, {{}, 1}}, {}, 4},
};

class AgentJoinTest : public HostTest {};

TEST_F(AgentJoinTest, StacksTheInnerMatrices) {
  for (const char* name : {"agent_join", "agent_join1"}) {
    SCOPED_TRACE(name);
    Module module(name);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // A fresh block for each case, so no Y carries over from the case before.
      BlockInstance block(module, signature);
      SetX(block, c.rows, c.cols, c.x);
      // A wider Y of 9s goes in first, so each case shows that Y is resized and fully overwritten.
      SetMatrix(block.Slot(Y), {{9, 9, 9, 9, 9, 9}});
      EXPECT_EQ(block.Model(), 0);
      // Compared as bits, so that -0.0 and NaN payloads are checked exactly.
      EXPECT_EQ(GetBits(block.Slot(Y)), BitsOf(c.y));
      EXPECT_EQ(ColsOf(block.Slot(Y)), c.y.empty() ? c.yCols : int32_t(c.y[0].size()));
    }
  }
}

// Y expects the bits nanA, negativeZero and nanB unchanged, with 0.0 and 1.0 as the row numbers:
// cells are copied, not computed.
TEST_F(AgentJoinTest, MovesCellsAsTheirBits) {
  Module module("agent_join");
  BlockInstance block(module, signature);
  SetX(block, 1, 2, {{{{nan, FromBits(negativeZero)}}}, {{{1, FromBits(nanB)}}}});
  block.Model();
  EXPECT_EQ(GetBits(block.Slot(Y)), (BitsTable{{BitsOf(0.0), nanA, negativeZero}, {BitsOf(1.0), BitsOf(1.0), nanB}}));
}

// Any inner matrix without data, wherever it stands, leaves Y exactly as it was: no resize, no write.
TEST_F(AgentJoinTest, AnInnerMatrixWithoutDataLeavesYAsItWas) {
  Module module("agent_join");
  const Table before = {{4, nan}, {FromBits(negativeZero), 5}};
  const Inner some{{{1, 2}}};
  // The inner matrix without data stands alone, first, in the middle and last.
  const std::vector<Inner> xs[] = {
      {noData},
      {noData, some, some},
      {some, noData, some},
      {some, some, noData},
  };
  for (const auto& x : xs) {
    // Clears what the run before logged and counted, so Calls counts this run alone.
    ResetHost();
    BlockInstance block(module, signature);
    SetX(block, 1, int32_t(x.size()), x);
    SetMatrix(block.Slot(Y), before);
    // Logging is on only around Model, so the log holds the module's own host calls.
    Host().logging = true;
    EXPECT_EQ(block.Model(), 0);
    Host().logging = false;
    EXPECT_EQ(Calls("vyrResizeVarArray"), 0);
    // No logged call may name Y's slot, whether as a check or a resize.
    for (const std::string& line : Host().log) EXPECT_EQ(line.find("#3"), std::string::npos) << line;
    EXPECT_EQ(GetBits(block.Slot(Y)), BitsOf(before));
  }
}

TEST_F(AgentJoinTest, WithoutDataInXYStaysAsItWas) {
  Module module("agent_join");
  BlockInstance block(module, signature);
  SetMatrix(block.Slot(Y), {{1, 2}});
  Host().logging = true;
  block.Model();
  EXPECT_TRUE(Host().log.empty());
  EXPECT_EQ(GetMatrix(block.Slot(Y)), (Table{{1, 2}}));
}

// The width from inner matrix 0, a sizing pass over every inner matrix, the one resize, then the
// fill: each row's cells left to right, then its number in column 0.
TEST_F(AgentJoinTest, HostCallsInOrder) {
  Module module("agent_join");
  BlockInstance block(module, signature);
  SetX(block, 1, 2, {{{{10, 20}}}, {{{30, 40}}}});
  Host().logging = true;
  block.Model();
  // Inner 0 is checked for the width, then both inner matrices for their rows (1 + 1 = 2), so Y is
  // resized to 2 by 3. Each row then checks its element of X, copies each cell to column c + 1 of
  // Y, and writes its number to column 0 last.
  const std::vector<std::string> expected = {
      "vyrVarArrayIndexCheck(#2, 0, 1, 15, null, 0)",
      "vyrVarArrayIndexCheck(#2, 0, 1, 15, null, 0)",
      "vyrVarArrayIndexCheck(#2, 1, 1, 15, null, 0)",
      "vyrGetVarArrayAccessData(#3)",
      "vyrResizeVarArray(#3, 2, 3, 0, 0)",
      "vyrVarArrayIndexCheck(#2, 0, 1, 15, null, 0)",
      "vyrVarArrayIndexCheck(#2[0], 0, 0, 14, null, 0)",
      "vyrVarArrayIndexCheck(#3, 0, 1, 14, Y, 0)",
      "vyrVarArrayIndexCheck(#2[0], 0, 1, 14, null, 0)",
      "vyrVarArrayIndexCheck(#3, 0, 2, 14, Y, 0)",
      "vyrVarArrayIndexCheck(#3, 0, 0, 14, Y, 0)",
      "vyrVarArrayIndexCheck(#2, 1, 1, 15, null, 0)",
      "vyrVarArrayIndexCheck(#2[1], 0, 0, 14, null, 0)",
      "vyrVarArrayIndexCheck(#3, 1, 1, 14, Y, 0)",
      "vyrVarArrayIndexCheck(#2[1], 0, 1, 14, null, 0)",
      "vyrVarArrayIndexCheck(#3, 1, 2, 14, Y, 0)",
      "vyrVarArrayIndexCheck(#3, 1, 0, 14, Y, 0)",
  };
  // The whole sequence must match, so an extra or reordered call fails.
  EXPECT_EQ(Host().log, expected);
}

// Every cell of Y is written, also where a narrower inner matrix has no cell to give, and nothing
// beyond the width of inner matrix 0.
TEST_F(AgentJoinTest, WritesEveryCellOfYOnce) {
  Module module("agent_join");
  // In the first X, inner 0 sets a width of 3, and inner 1's single column must still fill all
  // three cells of each of its two rows. In the second X, the width is 1, so cells 3 and 4 of
  // inner 1 must not be written.
  const std::vector<Inner> xs[] = {
      {{{{1, 2, 3}}}, {{{4}, {5}}}},
      {{{{1}}}, {{{2, 3, 4}}}},
  };
  for (const auto& x : xs) {
    ResetHost();
    BlockInstance block(module, signature);
    SetX(block, 1, 2, x);
    Host().logging = true;
    block.Model();
    Host().logging = false;
    // The expected writes come from the shape Y has after the call.
    const int32_t rows = RowsOf(block.Slot(Y)), cols = ColsOf(block.Slot(Y));
    std::vector<std::string> expected, writes;
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c)
        expected.push_back("vyrVarArrayIndexCheck(#3, " + std::to_string(r) + ", " + std::to_string(c) + ", 14, Y, 0)");
    for (const std::string& line : Host().log)
      if (line.starts_with("vyrVarArrayIndexCheck(#3, ")) writes.push_back(line);
    // Both lists are sorted so that order is ignored while a duplicated or missing write still
    // fails.
    std::sort(expected.begin(), expected.end());
    std::sort(writes.begin(), writes.end());
    EXPECT_EQ(writes, expected);
  }
}

TEST_F(AgentJoinTest, EveryCallRebuildsY) {
  Module module("agent_join");
  BlockInstance block(module, signature);
  SetX(block, 1, 2, {{{{1, 2, 3}}}, {{{4, 5, 6}, {7, 8, 9}}}});
  block.Model();
  SetX(block, 1, 1, {{{{1}}}});
  block.Model();
  // The second call shrinks Y from 3 by 4 to 1 by 2.
  EXPECT_EQ(GetMatrix(block.Slot(Y)), (Table{{0, 1}}));
}

// A Y that the host leaves smaller keeps the writes that fall inside it.
TEST_F(AgentJoinTest, RefusedResizeLosesTheWritesOutsideY) {
  Module module("agent_join");
  BlockInstance block(module, signature);
  SetX(block, 1, 2, {{{{10, 20}}}, {{{30, 40}}}});
  SetMatrix(block.Slot(Y), {{7, 7}});
  // The one resize is refused, so Y stays 1 by 2. Only number 0 at (0, 0) and cell 10 at (0, 1)
  // land in it.
  Host().refuseResizes = 1;
  EXPECT_EQ(block.Model(), 0);
  EXPECT_EQ(GetMatrix(block.Slot(Y)), (Table{{0, 10}}));
}

}  // namespace
