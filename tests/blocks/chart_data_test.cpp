// Tests of the chart data module: running sum, count, rows taken and the partial row.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "testing.h"

namespace {

using namespace vyrtest;

// Indices of the block's variables, in the order the signature lists them; x, y and z are set as
// matrices and limit as a scalar.
constexpr int x = 2, limit = 3, y = 4, z = 5;
constexpr const char* signature = "{SSMDDMDMD}";
constexpr double inf = std::numeric_limits<double>::infinity();
// A NaN with the fixed bits nanA, so that bit-level checks can tell it apart from other NaNs.
const double nan = FromBits(nanA);
// The int32 minimum as a double; the NaN cases expect a running sum that meets NaN to land on this
// value and go on from there.
const double int32Min = -2147483648.0;


// A y of three columns with the given values in column 2, the column a = 2 sums.
Table InColumn2(const std::vector<double>& values) {
  // Columns 0 and 1 hold -7 and 1e9, so a read of the wrong column of y would move the sums far
  // enough to change the count.
  Table t;
  for (double v : values) t.push_back({-7, 1e9, v});
  return t;
}

// Passes a parameter text through block call 51. The test calls it only when a differs from 2, so
// a block left unset must already sum column 2.
void SetA(BlockInstance& block, int32_t a) {
  const std::string text = MakeText({"vyrbcppsetupparameters", "begin", "var", "a", std::to_string(a), "end"});
  block.Call(51, text.c_str());
}

// Column 3 holds 2.5, 3.0, 6.0.
const Table x3 = {{1, 2, 3, 2.5}, {4, 5, 6, 3.0}, {7, 8, 9, 6.0}};
// The expected z when every row counts: each row of x3 with its column 3 value appended as column
// 4.
const Table x3Appended = {{1, 2, 3, 2.5, 2.5}, {4, 5, 6, 3.0, 3.0}, {7, 8, 9, 6.0, 6.0}};

// One scenario: a, limit, x and y go in, and z must come out; x and y are compared again after the
// call to show they are unchanged.
struct Case {
  const char* what;
  // Column of y that is summed. 0 to 2 lie inside InColumn2's tables, while 3 and -1 lie outside
  // them and read 0.0.
  int32_t a;
  // A double, so NaN, the infinities and -0.0 can be tried as limits.
  double limit;
  Table x;
  Table y;
  // Expected z, one column wider than x. It holds the first count rows of x, each with x(j, 3)
  // appended, where count is how many running sums of y fall below the limit. Rows past the end of
  // x are zeros. When count is smaller than the row count of x, row count of x follows with the
  // partial cell. That cell is x(count, 3) when it is less than the remainder, limit minus the
  // appended total; otherwise it is the remainder, so NaN on either side or equal values give the
  // remainder.
  Table z;
  int32_t yCols = 3;  // for a y of no rows
};

// Worked example: 4.6 truncates to 4, 4 + 3.9 = 7.9 to 7, and 7 + 5.0 = 12. Only 4 and 7 are below
// 10, so count is 2. The total is 2.5 + 3.0 = 5.5, and the remainder 4.5 is less than x(2, 3) =
// 6.0, so the partial cell is 4.5. In the double-sum case, 0.1 + 0.2 gives 0.30000000000000004,
// and 0.3 minus that is -5.551115123125783e-17.
const Case cases[] = {
    {"worked example: sums 4, 7, 12", 2, 10, x3, InColumn2({4.6, 3.9, 5.0}),
     {{1, 2, 3, 2.5, 2.5}, {4, 5, 6, 3.0, 3.0}, {7, 8, 9, 6.0, 4.5}}},
    {"partial row takes x(count, 3) when it is smaller", 2, 10,
     {{1, 2, 3, 2.5}, {4, 5, 6, 3.0}, {7, 8, 9, 4.0}}, InColumn2({4.6, 3.9, 5.0}),
     {{1, 2, 3, 2.5, 2.5}, {4, 5, 6, 3.0, 3.0}, {7, 8, 9, 4.0, 4.0}}},
    {"y without rows: the limit", 2, 1, x3, {}, {{1, 2, 3, 2.5, 1}}},
    {"y without rows: x(0, 3)", 2, 10, x3, {}, {{1, 2, 3, 2.5, 2.5}}},
    {"every sum below the limit, as many rows as x", 2, 100, x3, InColumn2({1, 1, 1}), x3Appended},
    {"more counted rows than x has: zero rows", 2, 100, {{1, 2, 3, 4}}, InColumn2({1, 1, 1}),
     {{1, 2, 3, 4, 4}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
    {"fractions 0.9 are dropped at every step", 2, 1, x3, InColumn2({0.9, 0.9, 0.9}), x3Appended},
    {"two rows of 0.6 leave the sum at 0", 2, 1, x3, InColumn2({0.6, 0.6, 0.6}), x3Appended},
    {"negative fractions truncate toward zero", 2, 0, x3, InColumn2({-0.5, -0.5}), {{1, 2, 3, 2.5, 0.0}}},
    {"-1.5 truncates to -1", 2, 0, x3, InColumn2({-1.5}), {{1, 2, 3, 2.5, 2.5}, {4, 5, 6, 3.0, -2.5}}},
    {"a row below the limit after one at it counts", 2, 5, x3, InColumn2({5, -3, 4}),
     {{1, 2, 3, 2.5, 2.5}, {4, 5, 6, 3.0, 2.5}}},
    {"NaN in y: the sum becomes -2147483648 and goes on", 2, 0, x3, InColumn2({nan, 1}),
     {{1, 2, 3, 2.5, 2.5}, {4, 5, 6, 3.0, 3.0}, {7, 8, 9, 6.0, -5.5}}},
    {"NaN in y with a limit of -2147483648", 2, int32Min, x3, InColumn2({nan, 1}), {{1, 2, 3, 2.5, int32Min}}},
    {"a sum beyond 2147483647 becomes -2147483648", 2, 0, x3, InColumn2({2147483647.5, 1}),
     {{1, 2, 3, 2.5, 2.5}, {4, 5, 6, 3.0, -2.5}}},
    {"infinities in y", 2, 0, x3, InColumn2({inf, -inf}),
     {{1, 2, 3, 2.5, 2.5}, {4, 5, 6, 3.0, 3.0}, {7, 8, 9, 6.0, -5.5}}},
    {"limit NaN: every row counts, the partial cell is NaN", 2, nan, x3, InColumn2({1e6}),
     {{1, 2, 3, 2.5, 2.5}, {4, 5, 6, 3.0, anyNaN}}},
    {"limit +infinity: the partial cell is x(count, 3)", 2, inf, x3, InColumn2({1e6}),
     {{1, 2, 3, 2.5, 2.5}, {4, 5, 6, 3.0, 3.0}}},
    {"limit +infinity, x(count, 3) NaN: the remainder", 2, inf, {{1, 2, 3, 2.5}, {4, 5, 6, nan}},
     InColumn2({1e6}), {{1, 2, 3, 2.5, 2.5}, {4, 5, 6, nan, inf}}},
    {"limit -infinity: no row counts", 2, -inf, x3, InColumn2({-1e6, -1e6}), {{1, 2, 3, 2.5, -inf}}},
    {"a total above the limit leaves a negative remainder", 2, 1, x3, InColumn2({0, 0}),
     {{1, 2, 3, 2.5, 2.5}, {4, 5, 6, 3.0, 3.0}, {7, 8, 9, 6.0, -4.5}}},
    {"remainder equal to x(count, 3): the remainder stays", 2, 0, {{1, 2, 3, -0.0}}, {}, {{1, 2, 3, -0.0, 0.0}}},
    {"x(count, 3) NaN: the remainder", 2, 10, {{1, 2, 3, 2.5}, {4, 5, 6, nan}}, InColumn2({1}),
     {{1, 2, 3, 2.5, 2.5}, {4, 5, 6, nan, 7.5}}},
    {"the total is a double sum in row order", 2, 0.3, {{0, 0, 0, 0.1}, {0, 0, 0, 0.2}, {0, 0, 0, 1}},
     InColumn2({0, 0}),
     {{0, 0, 0, 0.1, 0.1}, {0, 0, 0, 0.2, 0.2}, {0, 0, 0, 1, -5.551115123125783e-17}}},
    {"the total starts at +0.0", 2, -0.0, x3, {}, {{1, 2, 3, 2.5, -0.0}}},
    {"a beyond the columns of y: y reads 0.0", 3, 1, x3, InColumn2({9, 9, 9}), x3Appended},
    {"a negative: y reads 0.0", -1, 1, x3, InColumn2({9, 9, 9}), x3Appended},
    {"a outside y with a limit of 0", 3, 0, x3, InColumn2({-9, -9}), {{1, 2, 3, 2.5, 0.0}}},
    {"a chooses the column of y", 0, 5, x3, {{4, 0, 0}, {4, 0, 0}}, {{1, 2, 3, 2.5, 2.5}, {4, 5, 6, 3.0, 2.5}}},
    {"x of two columns: column 3 reads 0.0", 2, 10, {{1, 2}, {3, 4}}, InColumn2({1}), {{1, 2, 0}, {3, 4, 0}}},
    {"x of two columns, limit below the total", 2, -1, {{1, 2}, {3, 4}}, InColumn2({1}), {{1, 2, -1}}},
    {"x of five columns: column 3 is appended", 2, 100, {{1, 2, 3, 4, 5}}, InColumn2({1}), {{1, 2, 3, 4, 5, 4}}},
    {"x without rows", 2, 100, {}, InColumn2({1}), {{0, 0, 0, 0, 0}}, 3},
};

class ChartDataTest : public HostTest {
 protected:
  // The module under test; each test builds its own blocks from it.
  Module module{"chart_data3"};
};

TEST_F(ChartDataTest, SelectsTheRowsThatFitTheLimit) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh block per case, so no z or a from an earlier case carries over.
    BlockInstance block(module, signature);
    if (c.a != 2) SetA(block, c.a);
    // The 4 matters only when the case's table has no rows, as in "x without rows", where z then
    // gets 5 columns. Tables with rows keep their own width.
    SetMatrix(block.Slot(x), c.x, 4);
    block.Set(limit, c.limit);
    SetMatrix(block.Slot(y), c.y, c.yCols);
    // Model returns 0 in every case, including the NaN, infinite and out-of-range ones.
    EXPECT_EQ(block.Model(), 0);
    EXPECT_TRUE(SameTable(c.z, GetMatrix(block.Slot(z))));
    EXPECT_TRUE(SameTable(c.x, GetMatrix(block.Slot(x))));
    EXPECT_TRUE(SameTable(c.y, GetMatrix(block.Slot(y))));
  }
}

TEST_F(ChartDataTest, MovesCellsAsTheirBits) {
  const double payload = FromBits(nanB);
  const double minusZero = FromBits(negativeZero);
  struct {
    const char* what;
    Table x;
    Table y;
    BitsTable z;
  } cases[] = {
      {"all rows taken", {{nan, minusZero, 1, payload}}, InColumn2({0}),
       {{nanA, negativeZero, BitsOf(1.0), nanB, nanB}}},
      {"all rows taken, -0.0 appended", {{1, 1, 1, minusZero}}, InColumn2({0}),
       {{BitsOf(1.0), BitsOf(1.0), BitsOf(1.0), negativeZero, negativeZero}}},
      {"partial row takes x(0, 3)", {{nan, minusZero, 1, minusZero}}, {},
       {{nanA, negativeZero, BitsOf(1.0), negativeZero, negativeZero}}},
      {"taken row before the partial row", {{1, 1, 1, payload}, {nan, 2, 3, 4}}, InColumn2({0}),
       {{BitsOf(1.0), BitsOf(1.0), BitsOf(1.0), nanB, nanB}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BlockInstance block(module, signature);
    SetMatrix(block.Slot(x), c.x);
    block.Set(limit, 10);
    SetMatrix(block.Slot(y), c.y, 3);
    block.Model();
    const BitsTable actual = GetBits(block.Slot(z));
    // ASSERT rather than EXPECT, so an empty z ends the case before actual[0] is read.
    ASSERT_FALSE(actual.empty());
    // Only row 0 is compared. In the fourth case it is the taken row, whose payload NaN must reach
    // column 4 unchanged, while row 1 becomes the partial row.
    EXPECT_EQ(actual[0], c.z[0]);
  }
}

TEST_F(ChartDataTest, WithoutDataInXOrYTheOutputStaysAsItWas) {
  const Table before = {{5, 6}, {7, nan}};
  for (bool xHasData : {false, true}) {
    SCOPED_TRACE(xHasData ? "y without data" : "x without data");
    BlockInstance block(module, signature);
    // Only one of x and y gets a matrix; the other stays without data.
    if (xHasData) SetMatrix(block.Slot(x), x3);
    else SetMatrix(block.Slot(y), InColumn2({1}));
    block.Set(limit, 10);
    SetMatrix(block.Slot(z), before);
    // Logging is on only around Model, so the empty log shows Model made no host call at all.
    Host().logging = true;
    Host().log.clear();
    EXPECT_EQ(block.Model(), 0);
    EXPECT_TRUE(Host().log.empty());
    // Compared as bits, so the NaN in before must survive exactly.
    EXPECT_EQ(GetBits(block.Slot(z)), BitsOf(before));
    Host().logging = false;
  }
}

TEST_F(ChartDataTest, ReplacesWhatZHeld) {
  BlockInstance block(module, signature);
  SetMatrix(block.Slot(x), x3);
  block.Set(limit, 100);
  SetMatrix(block.Slot(y), InColumn2({1, 1, 1}));
  // A larger z of 9s, so any cell not replaced, or any shape not reset, would show.
  SetMatrix(block.Slot(z), {{9, 9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9, 9}, {9, 9, 9, 9, 9, 9, 9}});
  block.Model();
  EXPECT_TRUE(SameTable(x3Appended, GetMatrix(block.Slot(z))));

  // A second call with fewer rows below the limit.
  SetMatrix(block.Slot(y), InColumn2({60, 60, 60}));
  // Sums 60, 120 and 180 against 100 leave one row counted. The total is 2.5 and the remainder
  // 97.5, so x(1, 3) = 3.0 is smaller and z shrinks to two rows.
  block.Model();
  EXPECT_TRUE(SameTable({{1, 2, 3, 2.5, 2.5}, {4, 5, 6, 3.0, 3.0}}, GetMatrix(block.Slot(z))));
}

// One resize with keep 0, and every element check names its own matrix; y is read in column a.
TEST_F(ChartDataTest, HostCalls) {
  BlockInstance block(module, signature);
  SetMatrix(block.Slot(x), x3);
  block.Set(limit, 10);
  SetMatrix(block.Slot(y), InColumn2({4.6, 3.9, 5.0}));
  Host().logging = true;
  block.Model();
  Host().logging = false;
  std::vector<std::string> resizes;
  int yChecks = 0, zChecks = 0;
  // Sorts each logged call into resize calls or index checks on x (#2), y (#4) or z (#5); any
  // other call fails the test.
  for (const std::string& line : Host().log) {
    if (line.starts_with("vyrResizeVarArray") || line.starts_with("vyrGetVarArrayAccessData")) {
      resizes.push_back(line);
    } else if (line.starts_with("vyrVarArrayIndexCheck(#2, ")) {
      EXPECT_TRUE(line.ends_with(", 14, x, 0)")) << line;
    } else if (line.starts_with("vyrVarArrayIndexCheck(#4, ")) {
      // The ", 2," is the column index, so every read of y must be in column a.
      EXPECT_TRUE(line.ends_with(", 2, 14, y, 0)")) << line;
      ++yChecks;
    } else if (line.starts_with("vyrVarArrayIndexCheck(#5, ")) {
      EXPECT_TRUE(line.ends_with(", 14, z, 0)")) << line;
      ++zChecks;
    } else {
      ADD_FAILURE() << line;
    }
  }
  // z is asked for 3 rows of 5 columns, one more than x's 4, with keep 0 after one access-data
  // call.
  EXPECT_EQ(resizes, (std::vector<std::string>{"vyrGetVarArrayAccessData(#5)", "vyrResizeVarArray(#5, 3, 5, 0, 0)"}));
  // One check per row of y: all three sums are computed even though the third reaches the limit.
  EXPECT_EQ(yChecks, 3);
  EXPECT_GE(zChecks, 15);  // every cell of z is written
}

// Every host call in order, for a case with a partial row whose cell is x(count, 3): a taken row's
// x(j, 3) is read for the total and again for its cell; the partial cell gets the remainder first,
// then x(count, 3) is read for the comparison and again for the cell.
TEST_F(ChartDataTest, ChecksEveryElementInOrder) {
  BlockInstance block(module, signature);
  SetMatrix(block.Slot(x), {{0, 0, 0, 1}, {0, 0, 0, 2}});
  block.Set(limit, 10);
  SetMatrix(block.Slot(y), InColumn2({1}));
  Host().logging = true;
  block.Model();
  Host().logging = false;
  // Builds the index-check line the host logs for element (i, c) of one matrix.
  auto check = [](int matrix, int i, int c) {
    const char* name = matrix == x ? "x" : matrix == y ? "y" : "z";
    return "vyrVarArrayIndexCheck(#" + std::to_string(matrix) + ", " + std::to_string(i) + ", " +
           std::to_string(c) + ", 14, " + name + ", 0)";
  };
  // y(0, 2) is read before z is resized. The single sum 1 is below 10 and x has 2 rows, so z gets
  // count + 1 = 2 rows.
  std::vector<std::string> expected = {check(y, 0, 2), "vyrGetVarArrayAccessData(#5)",
                                       "vyrResizeVarArray(#5, 2, 5, 0, 0)"};
  auto copyRow = [&](int i) {
    for (int c = 0; c < 4; ++c) expected.insert(expected.end(), {check(x, i, c), check(z, i, c)});
  };
  copyRow(0);
  expected.insert(expected.end(), {check(x, 0, 3), check(x, 0, 3), check(z, 0, 4)});
  copyRow(1);
  // Partial row: the remainder 10 - 1 = 9 goes into z(1, 4) first, then x(1, 3) = 2 replaces it
  // because it is smaller.
  expected.insert(expected.end(), {check(z, 1, 4), check(x, 1, 3), check(x, 1, 3), check(z, 1, 4)});
  EXPECT_EQ(Host().log, expected);
  EXPECT_TRUE(SameTable({{0, 0, 0, 1, 1}, {0, 0, 0, 2, 2}}, GetMatrix(block.Slot(z))));
}

// A z that the host does not give its shape keeps the writes that fall inside it and loses the rest.
TEST_F(ChartDataTest, RefusedResizeLosesTheWrites) {
  BlockInstance block(module, signature);
  SetMatrix(block.Slot(x), x3);
  block.Set(limit, 10);
  SetMatrix(block.Slot(y), InColumn2({4.6, 3.9, 5.0}));
  SetMatrix(block.Slot(z), {{8}});
  // The host refuses the one resize. z stays 1 x 1, and only the write to (0, 0), x(0, 0) = 1,
  // lands.
  Host().refuseResizes = 1;
  EXPECT_EQ(block.Model(), 0);
  EXPECT_TRUE(SameTable({{1}}, GetMatrix(block.Slot(z))));

  // With no buffer and the resize refused, z still has no buffer and Model still returns 0.
  FreeMatrix(block.Slot(z));
  Host().refuseResizes = 1;
  EXPECT_EQ(block.Model(), 0);
  EXPECT_FALSE(HasBuffer(block.Slot(z)));
}

}  // namespace
