// Tests of the agent result sum module: skip rule, operand order and the order of the terms.
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "testing.h"

namespace {

using namespace vyrtest;

constexpr int X = 2, Y = 3, Total = 4;
constexpr const char* signature = "{SSMMDMMDD}";
constexpr double inf = std::numeric_limits<double>::infinity();
const double nan = FromBits(nanA);
const double anyNaN = std::numeric_limits<double>::quiet_NaN();  // in an expected value: any NaN

// One inner matrix of X; no value means no data.
using Inner = std::optional<Table>;

void SetX(BlockInstance& block, int32_t rows, int32_t cols, const std::vector<Inner>& inners) {
  SetMatrixOfMatrices(block.Slot(X), rows, cols);
  for (size_t e = 0; e < inners.size(); ++e)
    if (inners[e]) SetMatrix(InnerSlot(block.Slot(X), int32_t(e)), *inners[e], 4);
}

struct Case {
  const char* what;
  std::vector<Inner> x;  // X is one row of these
  double total;
};

const Case cases[] = {
    {"one row: 3 x 2 / 4", {Table{{7, 3, 4, 2}}}, 1.5},
    {"two inner matrices, a zero in column 2", {Table{{7, 3, 4, 2}}, Table{{0, 1, 2, 10}, {0, 5, 0, 9}}}, 6.5},
    {"-1 and -0.0 in column 2 add nothing", {Table{{0, 1, -1, 5}, {0, 1, -0.0, 5}, {0, 2, 4, 2}}}, 1.0},
    {"NaN in column 2 makes the total NaN", {Table{{7, 3, 4, 2}, {0, 1, nan, 1}}}, anyNaN},
    {"three columns: the last column is column 2", {Table{{0, 0.1, 3}}}, 0.10000000000000002},
    {"the product is rounded before the quotient", {Table{{0, 0.1, 3, 3}}}, 0.10000000000000002},
    // 0.5 + 1/3 as a double is a tie and rounds to even; 0.5 + 1/3 in long double rounds up.
    {"the quotient is rounded before it is added", {Table{{0, 1, 2, 1}, {0, 1, 3, 1}}}, 0x1.aaaaaaaaaaaaap-1},
    {"a product beyond the range is an infinity", {Table{{0, 1e300, 1e10, 1e10}}}, inf},
    {"the last column of a wide matrix", {Table{{0, 2, 4, 9, 9, 6}}}, 3},
    {"no positive column 2", {Table{{1, 2, 0, 3}, {1, 2, -5, 3}}}, 0.0},
    {"fewer than three columns: column 2 reads 0.0", {Table{{1, 2}}, Table{{5}}}, 0.0},
    {"an inner matrix without data adds nothing", {Table{{7, 3, 4, 2}}, std::nullopt, Table{{0, 1, 2, 10}}}, 6.5},
    {"an inner matrix without rows adds nothing", {Table{}, Table{{7, 3, 4, 2}}}, 1.5},
    {"terms in order of inner matrix and row", {Table{{0, 1e16, 1, 1}}, Table{{0, 1, 1, 1}, {0, 1, 1, 1}}}, 1e16},
    {"an infinite term", {Table{{0, 1, 1e-300, 1e300}}, Table{{0, 1, 2, 2}}}, inf},
    {"infinite column 2: a zero term", {Table{{0, 5, inf, 1}}}, 0.0},
    {"X without inner matrices", {}, 0.0},
};

class AgentResultSumTest : public HostTest {
 protected:
  Module module{"result2"};
};

TEST_F(AgentResultSumTest, SumsTheTermsOfEveryRow) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockInstance block(module, signature);
    SetX(block, 1, int32_t(c.x.size()), c.x);
    block.Set(Total, 99);
    EXPECT_EQ(block.Model(), 0);
    if (BitsOf(c.total) == BitsOf(anyNaN))
      EXPECT_TRUE(std::isnan(block.Get(Total))) << block.Get(Total);
    else
      EXPECT_EQ(block.GetBits(Total), BitsOf(c.total)) << block.Get(Total);
  }
}

TEST_F(AgentResultSumTest, XOfSeveralRowsAndColumns) {
  BlockInstance block(module, signature);
  SetX(block, 2, 2, {Table{{0, 1, 1, 1}}, Table{{0, 2, 1, 1}}, Table{{0, 4, 1, 1}}, Table{{0, 8, 1, 1}}});
  block.Model();
  EXPECT_EQ(block.Get(Total), 15);
}

// Total starts from +0.0 on every call; without data in X it keeps its bits; Y is never touched.
TEST_F(AgentResultSumTest, TotalAndY) {
  BlockInstance block(module, signature);
  SetMatrixOfMatrices(block.Slot(Y), 1, 1);
  SetMatrix(InnerSlot(block.Slot(Y), 0), {{1, 2, 3, 4}});
  block.SetBits(Total, nanB);
  Host().logging = true;
  block.Model();
  EXPECT_TRUE(Host().log.empty());
  EXPECT_EQ(block.GetBits(Total), nanB);

  SetX(block, 1, 1, {Table{{0, -1, 2, 0.0}}});  // a term of -0.0
  block.SetBits(Total, negativeZero);
  block.Model();
  EXPECT_EQ(block.GetBits(Total), BitsOf(0.0));

  SetX(block, 1, 1, {Table{{7, 3, 4, 2}}});
  block.Model();
  block.Model();
  EXPECT_EQ(block.Get(Total), 1.5);

  for (const std::string& line : Host().log) {
    EXPECT_EQ(line.find("#3"), std::string::npos) << line;
    EXPECT_TRUE(line.starts_with("vyrVarArrayIndexCheck(")) << line;
  }
  EXPECT_EQ(GetMatrix(InnerSlot(block.Slot(Y), 0)), (Table{{1, 2, 3, 4}}));
}

// Column 2 is read for the test, then columns 1 and the last, then column 2 again as the divisor.
TEST_F(AgentResultSumTest, HostCallsInOrder) {
  BlockInstance block(module, signature);
  SetX(block, 1, 1, {Table{{7, 3, 4, 2, 5}, {7, 3, 0, 2, 5}}});
  Host().logging = true;
  block.Model();
  const std::vector<std::string> expected = {
      "vyrVarArrayIndexCheck(#2, 0, 1, 15, null, 0)",
      "vyrVarArrayIndexCheck(#2[0], 0, 2, 14, null, 0)",
      "vyrVarArrayIndexCheck(#2[0], 0, 1, 14, null, 0)",
      "vyrVarArrayIndexCheck(#2[0], 0, 4, 14, null, 0)",
      "vyrVarArrayIndexCheck(#2[0], 0, 2, 14, null, 0)",
      "vyrVarArrayIndexCheck(#2[0], 1, 2, 14, null, 0)",
  };
  EXPECT_EQ(Host().log, expected);
  EXPECT_EQ(block.Get(Total), 3.75);
}

}  // namespace
