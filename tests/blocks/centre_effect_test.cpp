// centre_effect and centre_effect1: Gross less the row-major sum of X, through the index check.
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "testing.h"

namespace vyrtest {
namespace {

constexpr uint64_t B(double value) { return std::bit_cast<uint64_t>(value); }

constexpr double inf = INFINITY;
constexpr uint64_t anyNaN = 0x7FF8000000000000ull;  // expected: some NaN, bits not checked
constexpr const char* signature = "{SSMDDDD}";

enum Var { X = 2, Gross, Effect, Spare };

class CentreEffectTest : public HostTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(module.loaded());
    ASSERT_EQ(block.Call(4, signature), 0);
    block.SetBits(Effect, nanA);
    block.SetBits(Spare, nanB);
  }
  void TearDown() override { EXPECT_EQ(block.GetBits(Spare), nanB); }  // never written

  Module module{GetParam()};
  BlockInstance block{module, signature};
};

struct SumCase {
  const char* what;
  Table x;
  int32_t cols;  // for a table of no rows
  uint64_t gross;
  uint64_t effect;  // anyNaN for a NaN of any bits
};

TEST_P(CentreEffectTest, EffectIsGrossLessTheRowMajorSum) {
  const SumCase cases[] = {
      {"worked example", {{1, 2, 3}}, 0, B(10), B(4)},
      {"row-major order, every partial sum rounded", {{1e16, 1.0}, {-1e16, 1.0}}, 0, B(0), B(-1.0)},
      {"amount less the sum", {{1}, {2}}, 0, B(-7), B(-10)},
      {"the sum is formed before it is subtracted", {{1, 1}}, 0, B(1e16), B(1e16 - 2)},
      {"the sum starts at +0.0", {{-0.0}}, 0, negativeZero, negativeZero},
      {"a sum equal to gross gives +0.0", {{1}}, 0, B(1), B(0.0)},
      {"no rows", {}, 3, B(5.5), B(5.5)},
      {"no columns", {{}, {}}, 0, negativeZero, negativeZero},
      {"infinite element", {{1, inf}}, 0, B(3), B(-inf)},
      {"infinities of both signs", {{inf}, {-inf}}, 0, B(3), anyNaN},
      {"NaN element", {{1, std::bit_cast<double>(nanB)}}, 0, B(3), anyNaN},
      {"NaN gross", {{1, 2}}, 0, nanB, anyNaN},
  };
  for (const SumCase& c : cases) {
    SCOPED_TRACE(c.what);
    SetMatrix(block.Slot(X), c.x, c.cols);
    const BitsTable before = GetBits(block.Slot(X));
    block.SetBits(Gross, c.gross);
    EXPECT_EQ(block.Model(), 0);
    if (c.effect == anyNaN)
      EXPECT_TRUE(std::isnan(block.Get(Effect))) << block.Get(Effect);
    else
      EXPECT_EQ(block.GetBits(Effect), c.effect) << block.Get(Effect);
    EXPECT_EQ(GetBits(block.Slot(X)), before);
    EXPECT_EQ(block.GetBits(Gross), c.gross);
  }
}

TEST_P(CentreEffectTest, ChecksEveryElementOnceInRowMajorOrder) {
  SetMatrix(block.Slot(X), {{1, 2, 3}, {4, 5, 6}});
  block.Set(Gross, 0);
  Host().logging = true;
  block.Model();
  std::vector<std::string> expected;
  for (int e = 0; e < 6; ++e) expected.push_back("vyrVarArrayIndexCheck(#2, " + std::to_string(e) + ", 1, 15, X, 0)");
  EXPECT_EQ(Host().log, expected);
  EXPECT_EQ(TotalCalls(), 6);
  EXPECT_EQ(block.Get(Effect), -21.0);
}

// The sum is kept in Effect itself, each partial sum stored before the next element is fetched: a
// host sees it there at every index check.
TEST_P(CentreEffectTest, EffectHoldsThePartialSumAtEveryCheck) {
  SetMatrix(block.Slot(X), {{1, 2, 3}});
  block.Set(Gross, 10);
  std::vector<uint64_t> seen;
  Host().onIndexCheck = [&] { seen.push_back(block.GetBits(Effect)); };
  block.Model();
  Host().onIndexCheck = nullptr;
  EXPECT_EQ(seen, (std::vector<uint64_t>{B(0.0), B(1.0), B(3.0)}));
  EXPECT_EQ(block.Get(Effect), 4.0);
}

// The hook runs before the host answers the check: a refusal it asks for is this check's.
TEST_P(CentreEffectTest, AHookThatRefusesTheFirstCheck) {
  SetMatrix(block.Slot(X), {{5, 7}});
  block.Set(Gross, 20);
  int checks = 0;
  Host().onIndexCheck = [&] {
    if (checks++ == 0) Host().refuseChecks = 1;
  };
  block.Model();
  Host().onIndexCheck = nullptr;
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(block.Get(Effect), 13.0);  // 5 refused, 7 subtracted
}

// ... and before the host moves the matrix: the hook sees the buffer the module asked about.
TEST_P(CentreEffectTest, AHookSeesXBeforeTheHostMovesIt) {
  SetMatrix(block.Slot(X), {{5, 7}});
  block.Set(Gross, 20);
  const MatrixBuffer* const original = block.Slot(X)->buffer;
  std::vector<const MatrixBuffer*> seen;
  Host().moveOnCheck = true;
  Host().onIndexCheck = [&] { seen.push_back(block.Slot(X)->buffer); };
  block.Model();
  Host().onIndexCheck = nullptr;
  Host().moveOnCheck = false;
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], original);
  EXPECT_NE(seen[1], original);
  EXPECT_EQ(block.Get(Effect), 8.0);
}

// Each element is read from the buffer that X has once its check has answered.
TEST_P(CentreEffectTest, AHostThatMovesXDuringTheCheck) {
  SetMatrix(block.Slot(X), {{1, 2, 3}, {4, 5, 6}});
  block.Set(Gross, 0);
  Host().moveOnCheck = true;
  block.Model();
  Host().moveOnCheck = false;
  EXPECT_EQ(block.Get(Effect), -21.0);
}

TEST_P(CentreEffectTest, NoRowsMakesNoHostCall) {
  SetMatrix(block.Slot(X), {}, 4);
  block.Set(Gross, 2);
  block.Model();
  EXPECT_EQ(block.Get(Effect), 2.0);
  EXPECT_EQ(TotalCalls(), 0);
}

TEST_P(CentreEffectTest, WithoutDataEffectKeepsItsValueAndNoHostIsCalled) {
  block.Set(Gross, 10);
  block.Model();
  EXPECT_EQ(block.GetBits(Effect), nanA);
  SetMatrix(block.Slot(X), {{1}});
  block.Model();
  EXPECT_EQ(block.Get(Effect), 9.0);
  FreeMatrix(block.Slot(X));
  block.Set(Gross, 20);
  block.Model();
  EXPECT_EQ(block.Get(Effect), 9.0);  // Gross changed, Effect did not
  EXPECT_EQ(TotalCalls(), 1);          // the one check of the call with data
}

TEST_P(CentreEffectTest, ElementWhoseCheckFailsAddsNothing) {
  SetMatrix(block.Slot(X), {{5, 7}});
  block.Set(Gross, 20);
  Host().refuseChecks = 1;
  block.Model();
  EXPECT_EQ(block.Get(Effect), 13.0);
  EXPECT_EQ(GetMatrix(block.Slot(X)), (Table{{5, 7}}));
  EXPECT_EQ(Calls("vyrVarArrayIndexCheck"), 2);
}

INSTANTIATE_TEST_SUITE_P(BothModules, CentreEffectTest, ::testing::Values("centre_effect", "centre_effect1"));

}  // namespace
}  // namespace vyrtest
