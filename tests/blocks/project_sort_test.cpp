// The project sort module: order by column 3, ties by the last column, NaN rules, the exchange row
// T, and a host that does not give the asked shapes.
#include <limits>
#include <string>
#include <vector>

#include "testing.h"

namespace {

using namespace vyrtest;

// Indices of A, B and T among the block's variables.
constexpr int A = 2, B = 3, T = 4;
const double nan = FromBits(nanA);
const double otherNan = FromBits(nanB);
const double negZero = FromBits(negativeZero);

class ProjectSortTest : public HostTest {
 protected:
  Module module{"project_sort3"};
  // One block for the fixture; each case resets A, T or B as it needs before Model.
  BlockInstance block{module, "{SSMDMDMD}"};
};

const double u = unwritten;  // T where no exchange wrote it

// One sort: A goes in, and B and T are expected, both compared as bits.
struct Case {
  const char* what;
  Table a;
  Table b;
  Table t;  // T after the sort
};

// Column 0 tells the rows apart.
const Case cases[] = {
    {"one row", {{1, 2, 3, 4, 5}}, {{1, 2, 3, 4, 5}}, {{u, u, u, u, u}}},
    {"already in order", {{1, 0, 0, 2}, {2, 0, 0, 5}}, {{1, 0, 0, 2}, {2, 0, 0, 5}}, {{u, u, u, u}}},
    {"two rows exchanged; T holds the row moved down",
     {{1, 0, 0, 5}, {2, 0, 0, 2}},
     {{2, 0, 0, 2}, {1, 0, 0, 5}},
     {{1, 0, 0, 5}}},
    {"a tie goes to the larger last column",
     {{1, 0, 0, 7, 1}, {2, 0, 0, 7, 9}},
     {{2, 0, 0, 7, 9}, {1, 0, 0, 7, 1}},
     {{1, 0, 0, 7, 1}}},
    {"a tie in both columns keeps the order",
     {{1, 0, 0, 7, 4}, {2, 0, 0, 7, 4}, {3, 0, 0, 7, 4}},
     {{1, 0, 0, 7, 4}, {2, 0, 0, 7, 4}, {3, 0, 0, 7, 4}},
     {{u, u, u, u, u}}},
    {"four columns: column 3 is the last, ties never move",
     {{1, 0, 0, 7}, {2, 0, 0, 7}, {3, 0, 0, 1}},
     {{3, 0, 0, 1}, {1, 0, 0, 7}, {2, 0, 0, 7}},
     {{1, 0, 0, 7}}},
    {"negative zero equals zero: the last column decides",
     {{1, 0, 0, negZero, 1}, {2, 0, 0, 0.0, 9}},
     {{2, 0, 0, 0.0, 9}, {1, 0, 0, negZero, 1}},
     {{1, 0, 0, negZero, 1}}},
    {"NaN in column 3: nothing moves",
     {{1, 0, 0, 3}, {2, 0, 0, nan}, {3, 0, 0, 1}},
     {{1, 0, 0, 3}, {2, 0, 0, nan}, {3, 0, 0, 1}},
     {{u, u, u, u}}},
    {"NaN in the first row's last column: exchanged",
     {{1, 0, 0, 7, nan}, {2, 0, 0, 7, 1}},
     {{2, 0, 0, 7, 1}, {1, 0, 0, 7, nan}},
     {{1, 0, 0, 7, nan}}},
    {"NaN in the second row's last column: exchanged",
     {{1, 0, 0, 7, 1}, {2, 0, 0, 7, nan}},
     {{2, 0, 0, 7, nan}, {1, 0, 0, 7, 1}},
     {{1, 0, 0, 7, 1}}},
    // Every comparison exchanges: n passes of n - k - 1 comparisons turn the table round.
    {"NaN in every last column: exchanged whenever compared",
     {{1, 0, 0, 7, nan}, {2, 0, 0, 7, nan}, {3, 0, 0, 7, nan}, {4, 0, 0, 7, nan}},
     {{4, 0, 0, 7, nan}, {3, 0, 0, 7, nan}, {2, 0, 0, 7, nan}, {1, 0, 0, 7, nan}},
     {{3, 0, 0, 7, nan}}},
    {"mixed",
     {{1, 0, 0, 4, 1}, {2, 0, 0, 2, 5}, {3, 0, 0, 4, 3}, {4, 0, 0, -1, 0}, {5, 0, 0, 2, 8}},
     {{4, 0, 0, -1, 0}, {5, 0, 0, 2, 8}, {2, 0, 0, 2, 5}, {3, 0, 0, 4, 3}, {1, 0, 0, 4, 1}},
     {{2, 0, 0, 2, 5}}},
    {"NaN payloads and negative zero move as their bits",
     {{nan, negZero, 0, 9, otherNan}, {otherNan, 0, nan, 1, 2}},
     {{otherNan, 0, nan, 1, 2}, {nan, negZero, 0, 9, otherNan}},
     {{nan, negZero, 0, 9, otherNan}}},
    {"fewer than four columns: rows stay in order",
     {{1, 5, 9}, {2, 4, 8}, {3, 3, 7}},
     {{1, 5, 9}, {2, 4, 8}, {3, 3, 7}},
     {{u, u, u}}},
    {"one column", {{3}, {2}, {1}}, {{3}, {2}, {1}}, {{u}}},
};

// Worked example "mixed": column 3 holds 4, 2, 4, -1, 2, so B starts with the -1 row. Between the
// two 2s, last column 8 goes before 5, and between the 4s, 3 goes before 1.
TEST_F(ProjectSortTest, SortsRowsIntoB) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Freeing T keeps an earlier case's exchange out of it, so a case with no exchange leaves
    // every cell of T at u.
    FreeMatrix(block.Slot(T));
    SetMatrix(block.Slot(A), c.a);
    EXPECT_EQ(block.Model(), 0);
    EXPECT_EQ(GetBits(block.Slot(B)), BitsOf(c.b));
    EXPECT_EQ(GetBits(block.Slot(T)), BitsOf(c.t));
    EXPECT_EQ(GetBits(block.Slot(A)), BitsOf(c.a));  // the input is only read
  }
}

TEST_F(ProjectSortTest, ResizesTThenBAndCallsNothingElse) {
  SetMatrix(block.Slot(A), {{1, 0, 0, 5, 0}, {2, 0, 0, 2, 0}, {3, 0, 0, 1, 0}});
  Host().logging = true;
  // A of 3 rows and 5 columns gives T 1 x 5 and B 3 x 5, both resized with keep 0.
  block.Model();
  const std::vector<std::string> expected = {
      "vyrGetVarArrayAccessData(#4)",
      "vyrResizeVarArray(#4, 1, 5, 0, 0)",
      "vyrGetVarArrayAccessData(#3)",
      "vyrResizeVarArray(#3, 3, 5, 0, 0)",
  };
  EXPECT_EQ(Host().log, expected);
}

TEST_F(ProjectSortTest, ShapesWithoutRowsOrData) {
  struct Shape {
    const char* what;
    bool data;
    int32_t cols;
    int32_t tCols;
    int32_t bCols;
  };
  // With A holding no data, T is 1 x 0 and B 0 x 0; with A of 0 rows and 5 columns, both take 5
  // columns.
  const Shape shapes[] = {
      {"no data", false, 0, 0, 0},
      {"no rows", true, 5, 5, 5},
  };
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.what);
    SetMatrix(block.Slot(B), {{1, 2}});
    SetMatrix(block.Slot(T), {{1, 2, 3}});
    if (s.data)
      SetMatrix(block.Slot(A), {}, s.cols);
    else
      FreeMatrix(block.Slot(A));
    block.Model();
    ASSERT_TRUE(HasBuffer(block.Slot(T)));
    ASSERT_TRUE(HasBuffer(block.Slot(B)));
    EXPECT_EQ(RowsOf(block.Slot(T)), 1);
    EXPECT_EQ(ColsOf(block.Slot(T)), s.tCols);
    EXPECT_EQ(RowsOf(block.Slot(B)), 0);
    EXPECT_EQ(ColsOf(block.Slot(B)), s.bCols);
  }
}

// Elements are read without index checks: a host that does not give B n x m and T 1 x m gets no
// writes at all (AddressSanitizer watches the native run).
TEST_F(ProjectSortTest, WritesNothingUnlessTheHostGaveBothShapes) {
  struct Fault {
    const char* what;
    // In the case names, fullResizes 1 stands for T being given its shape before B comes up short.
    int fullResizes, refuseResizes;
    int32_t shortRows, shortCols;
    int32_t tRows, tCols;  // T before the call, of 9s; no data when tRows < 0
    Table b;               // B as the host left it
  };
  // B holds only u in each fault, so no element was written whether T, B or both were refused or
  // came up a row or column short.
  const Fault faults[] = {
      {"T refused, no data", 0, 1, 0, 0, -1, 0, {{u, u, u, u, u}, {u, u, u, u, u}, {u, u, u, u, u}}},
      {"T refused, too small", 0, 1, 0, 0, 1, 1, {{u, u, u, u, u}, {u, u, u, u, u}, {u, u, u, u, u}}},
      {"T refused, 0 x m", 0, 1, 0, 0, 0, 5, {{u, u, u, u, u}, {u, u, u, u, u}, {u, u, u, u, u}}},
      {"both refused", 0, 2, 0, 0, -1, 0, {}},
      {"rows short", 0, 0, 1, 0, -1, 0, {{u, u, u, u, u}, {u, u, u, u, u}}},
      {"columns short", 0, 0, 0, 1, -1, 0, {{u, u, u, u}, {u, u, u, u}, {u, u, u, u}}},
      {"T given, B a row short", 1, 0, 1, 0, -1, 0, {{u, u, u, u, u}, {u, u, u, u, u}}},
      {"T given, B a column short", 1, 0, 0, 1, -1, 0, {{u, u, u, u}, {u, u, u, u}, {u, u, u, u}}},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    ResetHost();
    FreeMatrix(block.Slot(B));
    if (f.tRows >= 0)
      SetMatrix(block.Slot(T), Table(size_t(f.tRows), std::vector<double>(size_t(f.tCols), 9.0)), f.tCols);
    else
      FreeMatrix(block.Slot(T));
    SetMatrix(block.Slot(A), {{1, 0, 0, 5, 0}, {2, 0, 0, 2, 0}, {3, 0, 0, 1, 0}});
    Host().fullResizes = f.fullResizes;
    Host().refuseResizes = f.refuseResizes;
    Host().shortRows = f.shortRows;
    Host().shortCols = f.shortCols;
    block.Model();
    EXPECT_EQ(GetBits(block.Slot(B)), BitsOf(f.b));
    // Both resizes are still asked for, even when the first is refused.
    EXPECT_EQ(Calls("vyrResizeVarArray"), 2);
  }
}

}  // namespace
