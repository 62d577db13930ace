// The column product module: Z is X with column 1 scaled by column 0 of Y over the shared rows.
#include <limits>
#include <string>
#include <vector>

#include "testing.h"

namespace {

using namespace vyrtest;

// Indices of X, Y and Z among the block's variables.
constexpr int X = 2, Y = 3, Z = 4;
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = FromBits(nanA);

class ColumnProductTest : public HostTest {
 protected:
  Module module{"column_product2"};
  // One block shared by each test of the fixture; the cases loop reuses it, so each case sets Z, X
  // and Y afresh.
  BlockInstance block{module, "{SSMDMDMD}"};
};


struct Case {
  const char* what;
  Table x;
  Table y;  // empty: no data
  Table z;
};

// Worked example: rows 0 and 1 are shared, so Z(0, 1) = 2 * 10 = 20 and Z(1, 1) = 4 * 100 = 400.
// Row 2 has no Y row and keeps X's 6.
const Case cases[] = {
    {"worked example: Y has fewer rows", {{1, 2}, {3, 4}, {5, 6}}, {{10}, {100}}, {{1, 20}, {3, 400}, {5, 6}}},
    {"Y has more rows", {{1, 2}}, {{3}, {5}, {7}}, {{1, 6}}},
    {"only column 0 of Y", {{1, 2, 3}, {4, 5, 6}}, {{2, 9, 9}, {-1, 9, 9}}, {{1, 4, 3}, {4, -5, 6}}},
    {"X of one column", {{1}, {2}}, {{5}, {5}}, {{1}, {2}}},
    {"Y without data", {{1, 2}, {3, 4}}, {}, {{1, 2}, {3, 4}}},
    {"infinity times zero", {{1, 0.0}, {1, inf}}, {{inf}, {0.0}}, {{1, anyNaN}, {1, anyNaN}}},
    {"NaN factor", {{1, nan}, {1, 2}}, {{2}, {nan}}, {{1, anyNaN}, {1, anyNaN}}},
    {"product beyond a double", {{1, 1e300}, {1, -1e300}}, {{1e10}, {1e10}}, {{1, inf}, {1, -inf}}},
    {"X without rows", Table{}, {{2}}, Table{}},
};

TEST_F(ColumnProductTest, MultipliesColumnOneByColumnZeroOfY) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Z starts as a 4 x 4 of 7s, so a Z not replaced by the copy of X would show.
    SetMatrix(block.Slot(Z), {{7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}, {7, 7, 7, 7}});
    SetMatrix(block.Slot(X), c.x, 2);
    if (c.y.empty())
      FreeMatrix(block.Slot(Y));
    else
      SetMatrix(block.Slot(Y), c.y);
    EXPECT_EQ(block.Model(), 0);
    EXPECT_TRUE(SameTable(c.z, GetMatrix(block.Slot(Z))));
    EXPECT_EQ(GetBits(block.Slot(X)), BitsOf(c.x));  // the input is only read
  }
}

TEST_F(ColumnProductTest, WithoutDataInXCallsNoServiceAndLeavesZ) {
  SetMatrix(block.Slot(Y), {{2}});
  SetMatrix(block.Slot(Z), {{1, 2, 3}});
  // Counted after setup, so only Model's host calls are compared.
  const int64_t before = TotalCalls();
  EXPECT_EQ(block.Model(), 0);
  EXPECT_EQ(TotalCalls(), before);
  EXPECT_EQ(GetMatrix(block.Slot(Z)), (Table{{1, 2, 3}}));
}

// Per row: Z, Y, then Z again.
TEST_F(ColumnProductTest, CallsTheHostInOrder) {
  SetMatrix(block.Slot(X), {{1, 2}, {3, 4}});
  SetMatrix(block.Slot(Y), {{5}, {6}});
  Host().logging = true;
  block.Model();
  // Z is first a copy of X. Then each shared row's Z(i, 1) is multiplied by Y(i, 0): 2 * 5 = 10
  // and 4 * 6 = 24.
  const std::vector<std::string> expected = {
      "vyrCopyVarArray(#4, #2)",
      "vyrVarArrayIndexCheck(#4, 0, 1, 14, Z, 0)",
      "vyrVarArrayIndexCheck(#3, 0, 0, 14, Y, 0)",
      "vyrVarArrayIndexCheck(#4, 0, 1, 14, Z, 0)",
      "vyrVarArrayIndexCheck(#4, 1, 1, 14, Z, 0)",
      "vyrVarArrayIndexCheck(#3, 1, 0, 14, Y, 0)",
      "vyrVarArrayIndexCheck(#4, 1, 1, 14, Z, 0)",
  };
  EXPECT_EQ(Host().log, expected);
  EXPECT_EQ(GetMatrix(block.Slot(Z)), (Table{{1, 10}, {3, 24}}));
}

// A refused copy leaves Z as it was: its own rows are scaled in place, over the rows X and Y share.
TEST_F(ColumnProductTest, ScalesZInPlaceWhenTheCopyIsRefused) {
  struct Fault {
    const char* what;
    Table zBefore;  // empty: no data
    Table z;
  };
  // X has 2 rows and Y 4, so only rows 0 and 1 of Z can be scaled: 2 * 10 = 20 and 3 * 100 = 300.
  // Rows Z lacks are skipped.
  const Fault faults[] = {
      {"Z without data", {}, {}},
      {"Z with fewer rows", {{1, 2}}, {{1, 20}}},
      {"Z with more rows: X's row count bounds the loop", {{1, 2}, {1, 3}, {1, 4}, {1, 5}},
       {{1, 20}, {1, 300}, {1, 4}, {1, 5}}},
      {"Z of one column", {{1}, {2}}, {{1}, {2}}},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    // Clears the refusal count and log left by the previous fault.
    ResetHost();
    if (f.zBefore.empty())
      FreeMatrix(block.Slot(Z));
    else
      SetMatrix(block.Slot(Z), f.zBefore);
    SetMatrix(block.Slot(X), {{0, 0}, {0, 0}});
    SetMatrix(block.Slot(Y), {{10}, {100}, {1000}, {10000}});
    // The copy is refused, so Z keeps the shape and values set just above.
    Host().refuseCopies = 1;
    block.Model();
    EXPECT_EQ(GetMatrix(block.Slot(Z)), f.z);
  }
}

}  // namespace
