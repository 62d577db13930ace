// The specific efficiency module: the appended quotient column, its zero test, and the order of
// its host calls.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing.h"

namespace {

using namespace vyrtest;

constexpr int x = 2, y = 3;
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = FromBits(nanA);
const double minSubnormal = std::numeric_limits<double>::denorm_min();


class SpecificEfficiencyTest : public HostTest {
 protected:
  Module module{"specific_efficiency3"};
  BlockInstance block{module, "{SSMDMD}"};
};

struct Case {
  const char* what;
  Table x;
  Table y;
  uint32_t hostMxcsrBits = 0;  // where doubles use SSE: MXCSR bits the host calls with
};

const Case cases[] = {
    {"worked example", {{7, 10, 4}, {8, 3, 0}}, {{7, 10, 4, 2.5}, {8, 3, 0, 1000}}},
    {"negative zero divisor", {{1, 5, -0.0}}, {{1, 5, -0.0, 1000}}},
    {"zero dividend", {{1, 0.0, 4}, {1, -0.0, 4}}, {{1, 0.0, 4, 0.0}, {1, -0.0, 4, -0.0}}},
    {"NaN divisor", {{1, 5, nan}}, {{1, 5, nan, anyNaN}}},
    {"NaN dividend", {{1, nan, 2}}, {{1, nan, 2, anyNaN}}},
    {"infinite divisor", {{1, 5, inf}, {1, 5, -inf}}, {{1, 5, inf, 0.0}, {1, 5, -inf, -0.0}}},
    {"infinity over infinity", {{1, inf, inf}}, {{1, inf, inf, anyNaN}}},
    {"subnormal divisor", {{1, 1e300, minSubnormal}, {1, -1e300, minSubnormal}},
     {{1, 1e300, minSubnormal, inf}, {1, -1e300, minSubnormal, -inf}}},
    {"quotient rounded to a double", {{0, 1, 3}}, {{0, 1, 3, 1.0 / 3.0}}},
    // The zero test looks at the bits: under DAZ the division reads the divisor as 0.0.
    {"subnormal divisor, the host's DAZ set", {{1, 1, minSubnormal}}, {{1, 1, minSubnormal, inf}},
     mxcsrDenormalsAreZero},
    {"two columns: column 2 reads 0.0", {{3, 6}, {4, 2}}, {{3, 6, 1000}, {4, 2, 1000}}},
    {"one column", {{9}}, {{9, 1000}}},
    {"more columns: the quotient goes last", {{1, 9, 3, 7, 7}}, {{1, 9, 3, 7, 7, 3}}},
};

TEST_F(SpecificEfficiencyTest, AppendsTheQuotientColumn) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetMatrix(block.Slot(x), c.x);
    EXPECT_EQ(UnderHostBits(0, c.hostMxcsrBits, [&] { return block.Model(); }), 0);
    EXPECT_TRUE(SameTable(c.y, GetMatrix(block.Slot(y))));
    EXPECT_TRUE(SameTable(c.x, GetMatrix(block.Slot(x))));  // the input is only read
  }
}

TEST_F(SpecificEfficiencyTest, ReplacesWhateverYHeld) {
  SetMatrix(block.Slot(y), {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}});
  SetMatrix(block.Slot(x), {{1, 8, 2}});
  block.Model();
  EXPECT_TRUE(SameTable({{1, 8, 2, 4}}, GetMatrix(block.Slot(y))));
}

TEST_F(SpecificEfficiencyTest, WithoutDataInXCallsNoServiceAndLeavesY) {
  SetMatrix(block.Slot(y), {{1, 2}});
  const int64_t before = TotalCalls();
  EXPECT_EQ(block.Model(), 0);
  EXPECT_EQ(TotalCalls(), before);
  EXPECT_TRUE(SameTable({{1, 2}}, GetMatrix(block.Slot(y))));
}

TEST_F(SpecificEfficiencyTest, ZeroRowsAreCopiedAndWidenedWithoutElementAccess) {
  SetMatrix(block.Slot(x), {}, 3);
  block.Model();
  EXPECT_TRUE(HasBuffer(block.Slot(y)));
  EXPECT_EQ(RowsOf(block.Slot(y)), 0);
  EXPECT_EQ(ColsOf(block.Slot(y)), 4);
  EXPECT_EQ(Calls("vyrCopyVarArray"), 1);
  EXPECT_EQ(Calls("vyrResizeVarArray"), 1);
  EXPECT_EQ(Calls("vyrVarArrayIndexCheck"), 0);
}

// Two checks for a row whose column 2 is zero, five otherwise: y, x column 2, x column 1,
// x column 2, y.
TEST_F(SpecificEfficiencyTest, CallsTheHostInOrder) {
  SetMatrix(block.Slot(x), {{1, 2, 0}, {1, 2, 4}});
  Host().logging = true;
  block.Model();
  const std::vector<std::string> expected = {
      "vyrCopyVarArray(#3, #2)",
      "vyrGetVarArrayAccessData(#3)",
      "vyrResizeVarArray(#3, 2, 4, 1, 0)",
      "vyrVarArrayIndexCheck(#3, 0, 3, 14, y, 0)",
      "vyrVarArrayIndexCheck(#2, 0, 2, 14, x, 0)",
      "vyrVarArrayIndexCheck(#3, 1, 3, 14, y, 0)",
      "vyrVarArrayIndexCheck(#2, 1, 2, 14, x, 0)",
      "vyrVarArrayIndexCheck(#2, 1, 1, 14, x, 0)",
      "vyrVarArrayIndexCheck(#2, 1, 2, 14, x, 0)",
      "vyrVarArrayIndexCheck(#3, 1, 3, 14, y, 0)",
  };
  EXPECT_EQ(Host().log, expected);
  EXPECT_TRUE(SameTable({{1, 2, 0, 1000}, {1, 2, 4, 0.5}}, GetMatrix(block.Slot(y))));
}

// Every element is reached in the buffer that the matrix has once its check has answered.
TEST_F(SpecificEfficiencyTest, AHostThatMovesBuffersDuringTheCheck) {
  SetMatrix(block.Slot(x), {{7, 10, 4}, {8, 3, 0}});
  Host().moveOnCheck = true;
  EXPECT_EQ(block.Model(), 0);
  Host().moveOnCheck = false;
  EXPECT_TRUE(SameTable({{7, 10, 4, 2.5}, {8, 3, 0, 1000}}, GetMatrix(block.Slot(y))));
  EXPECT_TRUE(SameTable({{7, 10, 4}, {8, 3, 0}}, GetMatrix(block.Slot(x))));
}

// The model exception guard: an exception that the host's index check throws stops the
// calculation, shows its message under the caption and gives 0. Under a mingw host on 32-bit
// Windows no exception passes a module's frames.
TEST_F(SpecificEfficiencyTest, AnExceptionOfTheHostStopsTheCalculation) {
#if defined(_WIN32) && !defined(_WIN64)
  GTEST_SKIP() << "a 32-bit mingw host cannot pass an exception through the module";
#endif
  SetMatrix(block.Slot(x), {{1, 2, 4}});
  Host().onIndexCheck = [] { throw std::runtime_error("index check"); };
  EXPECT_EQ(block.Model(), 0);
  Host().onIndexCheck = nullptr;
  EXPECT_EQ(Calls("vyrStopCalc"), 1);
  const std::vector<Message> expected = {{"Исключение в модели", DeliverableNamed("specific_efficiency3").caption, 0x10}};
  EXPECT_EQ(Host().hostMessages, expected);
}

// The host's refusals: writes outside what y holds are lost and nothing else changes.
TEST_F(SpecificEfficiencyTest, FollowsWhatTheHostDid) {
  struct Fault {
    const char* what;
    int refuseResizes, refuseCopies;
    Table y;
    Table yBefore = {};  // no data when empty
  };
  const Fault faults[] = {
      {"resize refused: no new column", 1, 0, {{7, 10, 4}, {8, 3, 0}}},
      {"copy refused: an empty y gains the column", 0, 1, {{unwritten, unwritten, unwritten, 2.5}, {unwritten, unwritten, unwritten, 1000}}},
      {"both refused: y keeps no data", 1, 1, {}},
      {"both refused: only x's rows of a longer y are written", 1, 1,
       {{1, 1, 1, 2.5}, {2, 2, 2, 1000}, {3, 3, 3, 3}},
       {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}}},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(f.what);
    ResetHost();
    if (f.yBefore.empty()) FreeMatrix(block.Slot(y));
    else SetMatrix(block.Slot(y), f.yBefore);
    SetMatrix(block.Slot(x), {{7, 10, 4}, {8, 3, 0}});
    Host().refuseResizes = f.refuseResizes;
    Host().refuseCopies = f.refuseCopies;
    block.Model();
    EXPECT_TRUE(SameTable(f.y, GetMatrix(block.Slot(y))));
  }
}

}  // namespace
