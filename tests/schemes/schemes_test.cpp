// Schemes of several modules joined by copying an output matrix into the next block's input.
#include <cmath>
#include <string>
#include <vector>

#include "testing.h"

namespace {

using namespace vyrtest;

// A connection: the destination gets the source's shape and elements, matrices of matrices deeply.
void Connect(MatrixSlot* from, MatrixSlot* to) {
  if (!HasBuffer(from)) {
    FreeMatrix(to);
    return;
  }
  const int32_t rows = RowsOf(from), cols = ColsOf(from);
  SetMatrixOfMatrices(to, rows, cols);
  for (int32_t e = 0; e < rows * cols; ++e) {
    MatrixSlot* inner = InnerSlot(from, e);
    if (HasBuffer(inner)) SetMatrix(InnerSlot(to, e), GetMatrix(inner), ColsOf(inner));
  }
}

void ConnectTable(MatrixSlot* from, MatrixSlot* to) { SetMatrix(to, GetMatrix(from), ColsOf(from)); }

void SetNum(BlockInstance& block, int32_t num) {
  const std::string text = MakeText({"vyrbcppsetupparameters", "begin", "var", "num", std::to_string(num), "end"});
  block.Call(51, text.c_str());
}

class SchemeTest : public HostTest {};

// Projects with their agent in column 0; agent 7 and the NaN agent are beyond the three agents.
const Table projects = {
    {2, 11, 12, 13},   {0, 21, 22, 23},  {1.9, 31, 32, 33}, {7, 41, 42, 43},
    {0.2, 51, 52, 53}, {-0.7, 61, 62, 63}, {NAN, 71, 72, 73}, {2.5, 81, 82, 83},
};

TEST_F(SchemeTest, SplitThenJoinGivesTheRowsBackGroupedByAgent) {
  Module split("agent_split");
  Module join("agent_join");
  BlockInstance splitter(split, "{SSMDMMD}");
  BlockInstance joiner(join, "{SSMMDMD}");
  SetNum(splitter, 3);

  Table x = projects;
  x[1][2] = FromBits(nanA);  // a payload that must survive both blocks
  SetMatrix(splitter.Slot(2), x);
  splitter.Model();
  Connect(splitter.Slot(3), joiner.Slot(2));
  joiner.Model();

  const Table expected = {
      {0, 21, FromBits(nanA), 23}, {0, 51, 52, 53}, {0, 61, 62, 63},
      {1, 31, 32, 33},
      {2, 11, 12, 13},             {2, 81, 82, 83},
  };
  EXPECT_EQ(GetBits(joiner.Slot(3)), BitsOf(expected));

  // The next step of the scheme: fewer projects, an agent left without any.
  SetMatrix(splitter.Slot(2), {{2, 1, 1, 1}, {0, 2, 2, 2}});
  splitter.Model();
  Connect(splitter.Slot(3), joiner.Slot(2));
  joiner.Model();
  EXPECT_EQ(GetMatrix(joiner.Slot(3)), (Table{{0, 2, 2, 2}, {2, 1, 1, 1}}));
}

TEST_F(SchemeTest, SplitThenResultSum) {
  Module split("agent_split");
  Module sum("result2");
  BlockInstance splitter(split, "{SSMDMMD}");
  BlockInstance summer(sum, "{SSMMDMMDD}");

  // Per project: id, amount, divisor, then the factor in the last column.
  SetMatrix(splitter.Slot(2), {
                                  {0, 1, 3, 4, 2},    // 3 x 2 / 4 = 1.5
                                  {1, 2, 1, 2, 10},   // 1 x 10 / 2 = 5
                                  {1, 3, 5, 0, 9},    // divisor 0: skipped
                                  {5, 4, 100, 1, 1},  // agent 5 of 2: dropped by the split
                                  {0.5, 5, 2, 8, 4},  // 2 x 4 / 8 = 1
                              });
  splitter.Model();
  Connect(splitter.Slot(3), summer.Slot(2));
  summer.Model();
  EXPECT_EQ(summer.Get(4), 7.5);
}

// Specific efficiency appends column 3, the sort orders the projects by it, the running totals
// add up columns 2 and 3 in that order.
TEST_F(SchemeTest, EfficiencyThenSortThenRunningTotals) {
  Module efficiency("specific_efficiency3");
  Module sort("project_sort3");
  Module totals("running_total4");
  BlockInstance efficient(efficiency, "{SSMDMD}");
  BlockInstance sorter(sort, "{SSMDMDMD}");
  BlockInstance totaller(totals, "{SSMDMD}");

  // id, result, cost
  SetMatrix(efficient.Slot(2), {{0, 10, 4}, {1, 3, 0}, {2, 6, 3}, {3, 9, 6}});
  efficient.Model();
  EXPECT_EQ(GetMatrix(efficient.Slot(3)), (Table{{0, 10, 4, 2.5}, {1, 3, 0, 1000}, {2, 6, 3, 2}, {3, 9, 6, 1.5}}));

  ConnectTable(efficient.Slot(3), sorter.Slot(2));
  sorter.Model();
  EXPECT_EQ(GetMatrix(sorter.Slot(3)), (Table{{3, 9, 6, 1.5}, {2, 6, 3, 2}, {0, 10, 4, 2.5}, {1, 3, 0, 1000}}));

  ConnectTable(sorter.Slot(3), totaller.Slot(2));
  totaller.Model();
  EXPECT_EQ(GetMatrix(totaller.Slot(3)), (Table{{6, 1.5}, {9, 3.5}, {13, 6}, {13, 1006}}));
}

}  // namespace
