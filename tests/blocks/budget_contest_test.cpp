// contest3: the order of service by weight per request, and the grants out of the budget.
#include <bit>
#include <cmath>
#include <string>

#include "testing.h"

namespace vyrtest {
namespace {

// The bit pattern of a double, so that grants are compared exactly, including -0.0 and NaN
// payloads.
constexpr uint64_t B(double value) { return std::bit_cast<uint64_t>(value); }

constexpr double inf = INFINITY;
constexpr uint64_t signallingNaN = 0x7FF4000000000001ull;  // quieted by any x87 load
constexpr const char* signature = "{SSDDDDDDD}";

enum Var { Weight1 = 2, Weight2, Request1, Request2, Budget, Grant1, Grant2 };

struct ContestCase {
  const char* what;
  uint64_t weight1, weight2, request1, request2, budget;
  uint64_t grant1, grant2;  // exact bits
};

// Grants start as NaNs: both are reset on every call.
TEST_F(HostTest, BudgetContestServesInOrderOfWeightPerRequest) {
  // P is Weight1 * Request2 and Q is Weight2 * Request1, and the larger is served first. For
  // example, weights 1 and 3 with requests 10 and 20 give P = 20 and Q = 30, so participant 2
  // takes 20 and participant 1 gets the rest, 5. With 0 * inf, Q is a NaN, which falls to
  // participant 1 as a tie does.
  const ContestCase cases[] = {
      {"smaller request first, rest covers the other", B(1), B(1), B(30), B(50), B(100), B(30), B(50)},
      {"participant 2 first, 1 gets the rest", B(1), B(1), B(80), B(50), B(100), B(50), B(50)},
      {"tie serves participant 1", B(2), B(2), B(7), B(7), B(10), B(7), B(3)},
      // Unrounded, P would be 1 - 2^-60, below Q.
      {"tie once P is rounded", B(1 + 0x1p-30), B(1), B(1), B(1 - 0x1p-30), B(1.5), B(1), B(0.5)},
      // Unrounded, Q would be 1 + 2^-29 + 2^-60, above P.
      {"tie once Q is rounded", B(1 + 0x1p-29), B(1 + 0x1p-30), B(1 + 0x1p-30), B(1), B(1.5), B(1 + 0x1p-30),
       B(0.5 - 0x1p-30)},
      {"higher weight per request first", B(1), B(3), B(10), B(20), B(25), B(5), B(20)},
      {"first request above budget", B(1), B(3), B(10), B(20), B(15), B(0.0), B(15)},
      {"participant 1 above budget", B(1), B(1), B(30), B(50), B(20), B(20), B(0.0)},
      {"first request equal to budget", B(-1), B(-1), B(10), B(-5), B(10), B(10), B(0.0)},
      {"other request equal to rest", B(1), B(1), B(30), B(70), B(100), B(30), B(70)},
      {"negative budget", B(1), B(1), B(5), B(5), B(-10), B(-10), B(0.0)},
      {"negative request", B(1), B(1), B(-5), B(20), B(10), B(-5), B(15)},
      {"weights never tested for sign", B(-1), B(1), B(80), B(50), B(100), B(50), B(50)},
      {"NaN Weight1 serves participant 1", nanA, B(1), B(80), B(50), B(100), B(80), B(20)},
      {"NaN Weight2 serves participant 1", B(1), nanA, B(80), B(50), B(100), B(80), B(20)},
      {"NaN budget: both get their requests", B(1), B(1), B(30), B(50), nanA, B(30), B(50)},
      {"NaN Request2 passes to Grant2", B(1), B(1), B(30), nanA, B(100), B(30), nanA},
      {"NaN Request1 passes to Grant1", B(1), B(1), signallingNaN, B(50), B(100), signallingNaN, B(50)},
      {"budget granted as its bits", B(1), B(1), B(0.0), B(5), negativeZero, negativeZero, B(0.0)},
      {"request granted as its bits", B(1), B(1), negativeZero, B(5), B(10), negativeZero, B(5)},
      {"infinite budget", B(1), B(1), B(30), B(50), B(inf), B(30), B(50)},
      {"0 * infinite request is a NaN", B(1), B(0), B(inf), B(50), B(100), B(100), B(0.0)},
  };
  Module module("contest3");
  ASSERT_TRUE(module.loaded());
  BlockInstance block(module, signature);
  // Call 4 with the signature must succeed before any Model call.
  ASSERT_EQ(block.Call(4, signature), 0);
  ResetHost();  // forget the attach
  for (const ContestCase& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t inputs[] = {c.weight1, c.weight2, c.request1, c.request2, c.budget};
    // Inputs are written as bits, so NaNs and -0.0 reach the module unchanged.
    for (int k = Weight1; k <= Budget; ++k) block.SetBits(k, inputs[k - Weight1]);
    // A grant the module leaves unwritten would still hold the bits nanB and fail the check.
    block.SetBits(Grant1, nanB);
    block.SetBits(Grant2, nanB);
    EXPECT_EQ(block.Model(), 0);
    EXPECT_EQ(block.GetBits(Grant1), c.grant1) << block.Get(Grant1);
    EXPECT_EQ(block.GetBits(Grant2), c.grant2) << block.Get(Grant2);
    // The module must leave all five inputs unchanged.
    for (int k = Weight1; k <= Budget; ++k) EXPECT_EQ(block.GetBits(k), inputs[k - Weight1]);
  }
  // No case makes any host call.
  EXPECT_EQ(TotalCalls(), 0);
}

}  // namespace
}  // namespace vyrtest
