// The payoff modules compute their formula in the stated operand order, with every step rounded.
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "testing.h"

namespace vyrtest {
namespace {

constexpr uint64_t B(double value) { return std::bit_cast<uint64_t>(value); }

constexpr double inf = INFINITY;
constexpr uint64_t signallingNaN = 0x7FF4000000000001ull;  // quieted by any x87 load
constexpr uint64_t noValue = B(-77.0);                      // an input that must not matter
constexpr uint64_t anyNaN = 0x7FF8000000000000ull;          // expected: some NaN, bits not checked

// Variables: In1 2, In2 3, In3 4, Payoff 5, and In4 6 in payoff13 only.
struct PayoffCase {
  const char* what;
  uint64_t in1, in2, in3;
  uint64_t before;    // Payoff before the call
  uint64_t expected;  // Payoff after it, anyNaN for a NaN of any bits
  uint64_t in4 = noValue;
};

void RunCases(const char* module, const char* signature, const std::vector<PayoffCase>& cases) {
  Module m(module);
  ASSERT_TRUE(m.loaded()) << module;
  for (const PayoffCase& c : cases) {
    SCOPED_TRACE(std::string(module) + ": " + c.what);
    ResetHost();
    BlockInstance b(m, signature);
    ASSERT_EQ(b.Call(4, signature), 0);
    b.SetBits(2, c.in1);
    b.SetBits(3, c.in2);
    b.SetBits(4, c.in3);
    b.SetBits(5, c.before);
    if (b.VariableCount() > 6) b.SetBits(6, c.in4);
    EXPECT_EQ(b.Model(), 0);
    if (c.expected == anyNaN)
      EXPECT_TRUE(std::isnan(b.Get(5))) << b.Get(5);
    else
      EXPECT_EQ(b.GetBits(5), c.expected) << b.Get(5);
    EXPECT_EQ(b.GetBits(2), c.in1);  // inputs stay as they were
    EXPECT_EQ(b.GetBits(3), c.in2);
    EXPECT_EQ(b.GetBits(4), c.in3);
    EXPECT_EQ(TotalCalls(), 0);
  }
}

using PayoffTest = HostTest;

TEST_F(PayoffTest, NetPayoffSubtractsTheSecondThenTheThird) {
  RunCases("payoff5", "{SSDDDD}",
      {
          {"worked example", B(10), B(3), B(2), nanA, B(5)},
          {"In1 - In2 rounds before In3", B(1e16), B(-1), B(-1), B(0), B(1e16)},
          {"In2 before In3", B(1e16), B(-1), B(-2), B(0), B(1e16 + 2)},
          {"inf - inf", B(inf), B(inf), B(0), B(1), anyNaN},
          {"NaN in In3", B(1), B(2), nanA, B(1), anyNaN},
          {"overflow", B(1.5e308), B(-1.5e308), B(0), B(1), B(inf)},
      });
}

// Three deliverables carry the same block; every one must compute In2 - In1.
TEST_F(PayoffTest, PayoffDifferenceIsTheSecondLessTheFirst) {
  const std::vector<PayoffCase> cases = {
      {"worked example", B(3), B(5), nanA, B(0), B(2)},
      {"In3 infinite is not read", B(3), B(5), B(inf), B(0), B(2)},
      {"negative result", B(5), B(3), nanB, B(0), B(-2)},
      {"sign of zero: -0.0 - 0.0", B(0.0), negativeZero, B(0), B(1), negativeZero},
      // Equal inputs give +0.0; negating In1 - In2 would give -0.0.
      {"sign of zero: 1.0 - 1.0", B(1.0), B(1.0), B(0), negativeZero, B(0.0)},
      {"sign of zero: 0.0 - 0.0", B(0.0), B(0.0), B(0), negativeZero, B(0.0)},
      {"NaN in In1", nanA, B(5), B(0), B(1), anyNaN},
  };
  for (const char* module : {"payoff2", "payoff_base", "payoff12"}) RunCases(module, "{SSDDDD}", cases);
}

TEST_F(PayoffTest, PassFirstCopiesTheBytesOfIn1) {
  RunCases("payoff7", "{SSDDDD}",
      {
          {"negative zero", negativeZero, nanA, nanB, B(1), negativeZero},
          {"NaN payload", nanA, nanB, B(inf), B(1), nanA},
          {"signalling NaN", signallingNaN, B(1), B(1), B(1), signallingNaN},
          {"infinity", B(-inf), nanA, nanA, B(1), B(-inf)},
          {"plain value", B(2.5), B(7), B(8), nanA, B(2.5)},
      });
}

TEST_F(PayoffTest, PassSecondCopiesTheBytesOfIn2) {
  RunCases("payoff6", "{SSDDDD}",
      {
          {"negative zero", nanA, negativeZero, nanB, B(1), negativeZero},
          {"NaN payload", nanB, nanA, B(inf), B(1), nanA},
          {"signalling NaN", B(1), signallingNaN, B(1), B(1), signallingNaN},
          {"plain value", B(7), B(2.5), B(8), nanA, B(2.5)},
      });
}

TEST_F(PayoffTest, NetPayoffPlusAddsTheFourthInputAfterPayoff) {
  RunCases("payoff13", "{SSDDDDD}",
      {
          {"worked example", B(10), B(3), B(2), nanA, B(6), B(1)},
          {"every step rounds", B(1e16), B(-1), B(-1), B(0), B(1e16 + 2), B(2)},
          {"In2 before In3", B(1e16), B(-1), B(-2), B(0), B(1e16 + 2), B(0)},
          {"NaN in In4", B(1), B(1), B(1), B(0), anyNaN, nanA},
      });
}

TEST_F(PayoffTest, GatedPayoffWritesOnlyWhileTheGateIsOpen) {
  RunCases("payoff10", "{SSDDDD}",
      {
          {"open", B(5), B(3), B(1), B(0), B(7)},
          {"In2 - In3 first", B(1e16), B(1), B(-1), B(0), B(1e16 + 2)},
          // Unrounded, In2 - In3 would be 1 + 2^-60 and the sum would round up.
          {"In2 - In3 rounded before the sum", B(0x1p-53), B(1), B(-0x1p-60), B(0), B(1)},
          {"NaN opens", B(5), nanA, B(1), B(0), anyNaN},
          {"smallest positive opens", B(1), B(5e-324), B(0), B(9), B(1)},
          {"+0.0 shuts", nanA, B(0.0), nanB, B(42), B(42)},
          {"-0.0 shuts", nanA, negativeZero, nanB, B(42), B(42)},
          {"-1 shuts", B(1), B(-1), B(1), nanB, nanB},
          {"-inf shuts", B(1), B(-inf), B(1), negativeZero, negativeZero},
      });
}

}  // namespace
}  // namespace vyrtest
