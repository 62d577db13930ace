// The running totals module: sums of columns 2 and 3 row by row, narrow and empty tables, and a
// host that does not give B the asked shape.
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "testing.h"

namespace {

using namespace vyrtest;

constexpr int A = 2, B = 3;
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = FromBits(nanA);
const double negZero = FromBits(negativeZero);

class RunningTotalsTest : public HostTest {
 protected:
  Module module{"running_total4"};
  BlockInstance block{module, "{SSMDMD}"};
};

struct Case {
  const char* what;
  Table a;
  Table b;
  bool hostRoundsDown = false;  // the host calls with rounding toward minus infinity (x87 and MXCSR)
};

const Case cases[] = {
    {"worked example", {{0, 0, 1, 10}, {0, 0, 2, 20}, {0, 0, 3, 30}}, {{1, 10}, {3, 30}, {6, 60}}},
    {"one row", {{5, 6, 7, 8}}, {{7, 8}}},
    {"columns 0, 1 and from 4 on are not read",
     {{9, 8, 1, 10, 5, 5}, {-7, nan, 2, 20, inf, 1}, {inf, 3, 3, 30, nan, 2}},
     {{1, 10}, {3, 30}, {6, 60}}},
    {"NaN in column 2 stays from its row on; column 3 goes on",
     {{0, 0, 1, 1}, {0, 0, nan, 1}, {0, 0, 1, 1}},
     {{1, 1}, {anyNaN, 2}, {anyNaN, 3}}},
    {"infinities of both signs give NaN from the later row on",
     {{0, 0, inf, 1}, {0, 0, 1, -inf}, {0, 0, -inf, 1}, {0, 0, 1, inf}},
     {{inf, 1}, {inf, -inf}, {anyNaN, -inf}, {anyNaN, anyNaN}}},
    // Each partial sum is stored as a double: 1e16 + 1 rounds back to 1e16 every time.
    {"every sum rounded to a double", {{0, 0, 1e16, 0.1}, {0, 0, 1, 0.2}, {0, 0, 1, 0.3}},
     {{1e16, 0.1}, {1e16, 0.1 + 0.2}, {1e16, (0.1 + 0.2) + 0.3}}},
    {"three columns: column 3 reads 0.0", {{0, 0, 1}, {0, 0, 2}}, {{1, 0}, {3, 0}}},
    // +0.0 + +0.0 is +0.0 in every rounding; -0.0 + +0.0 would be -0.0 when rounding down.
    {"rounding down: the missing column adds +0.0", {{0, 0, 1}, {0, 0, 2}}, {{1, 0.0}, {3, 0.0}}, true},
    {"two columns: both read 0.0", {{4, 5}, {6, 7}}, {{0, 0}, {0, 0}}},
};


TEST_F(RunningTotalsTest, TotalsColumnsTwoAndThree) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMatrix(block.Slot(B), {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}});
    SetMatrix(block.Slot(A), c.a);
    const auto model = [&] { return block.Model(); };
    EXPECT_EQ(c.hostRoundsDown ? UnderHostBits(x87RoundDown, mxcsrRoundDown, model) : model(), 0);
    EXPECT_TRUE(SameTable(c.b, GetMatrix(block.Slot(B))));
  }
}

// The first row is moved, not computed: its bits arrive unchanged.
TEST_F(RunningTotalsTest, FirstRowKeepsItsBits) {
  SetMatrix(block.Slot(A), {{0, 0, nan, negZero}});
  block.Model();
  EXPECT_EQ(GetBits(block.Slot(B)), (BitsTable{{nanA, negativeZero}}));
}

TEST_F(RunningTotalsTest, WithoutDataInACallsNoServiceAndLeavesB) {
  SetMatrix(block.Slot(B), {{1, 2, 3}});
  const int64_t before = TotalCalls();
  EXPECT_EQ(block.Model(), 0);
  EXPECT_EQ(TotalCalls(), before);
  EXPECT_EQ(GetMatrix(block.Slot(B)), (Table{{1, 2, 3}}));
}

TEST_F(RunningTotalsTest, NoRowsLeaveBWithNoRowsAndTwoColumns) {
  SetMatrix(block.Slot(A), {}, 4);
  SetMatrix(block.Slot(B), {{1, 2, 3}});
  Host().logging = true;
  block.Model();
  EXPECT_TRUE(HasBuffer(block.Slot(B)));
  EXPECT_EQ(RowsOf(block.Slot(B)), 0);
  EXPECT_EQ(ColsOf(block.Slot(B)), 2);
  const std::vector<std::string> expected = {"vyrGetVarArrayAccessData(#3)", "vyrResizeVarArray(#3, 0, 2, 0, 0)"};
  EXPECT_EQ(Host().log, expected);
}

// Elements are read without index checks: a B that is not n x 2 after the resize, or a header that
// claims no row, is not written (AddressSanitizer watches the native run).
TEST_F(RunningTotalsTest, WritesNothingUnlessTheHostGaveTheShape) {
  struct Fault {
    const char* what;
    int refuseResizes;
    int32_t shortRows, shortCols;
    Table bBefore;  // empty: no data
    Table b;
    // When set, A (4 columns) and B (2) claim these rows over empty buffers; the host refuses a
    // negative resize, so B keeps its header and n x 2 holds.
    std::optional<int32_t> claimedRows = std::nullopt;
  };
  const Fault faults[] = {
      {"refused, B without data", 1, 0, 0, {}, {}},
      {"refused, B too small", 1, 0, 0, {{8, 9}}, {{8, 9}}},
      {"refused, B too large", 1, 0, 0, {{8, 9}, {8, 9}, {8, 9}, {8, 9}}, {{8, 9}, {8, 9}, {8, 9}, {8, 9}}},
      {"rows short", 0, 1, 0, {}, {{unwritten, unwritten}, {unwritten, unwritten}}},
      {"columns short", 0, 0, 1, {}, {{unwritten}, {unwritten}, {unwritten}}},
      {"A and B claiming -1 rows", 0, 0, 0, {}, {}, -1},
      {"A and B claiming -2147483648 rows", 0, 0, 0, {}, {}, std::numeric_limits<int32_t>::min()},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    ResetHost();
    if (f.claimedRows) {
      SetClaimedMatrix(block.Slot(B), *f.claimedRows, 2, {});
      SetClaimedMatrix(block.Slot(A), *f.claimedRows, 4, {});
    } else {
      if (f.bBefore.empty())
        FreeMatrix(block.Slot(B));
      else
        SetMatrix(block.Slot(B), f.bBefore);
      SetMatrix(block.Slot(A), {{0, 0, 1, 10}, {0, 0, 2, 20}, {0, 0, 3, 30}});
    }
    Host().refuseResizes = f.refuseResizes;
    Host().shortRows = f.shortRows;
    Host().shortCols = f.shortCols;
    block.Model();
    if (f.claimedRows) {
      EXPECT_EQ(RowsOf(block.Slot(B)), *f.claimedRows);
      EXPECT_EQ(ColsOf(block.Slot(B)), 2);
    } else {
      EXPECT_EQ(GetBits(block.Slot(B)), BitsOf(f.b));
    }
  }
}

}  // namespace
