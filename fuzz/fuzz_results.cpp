// Fuzzes the result blocks: the payoffs, the shares, the budget contest and the effect blocks.
#include <cmath>

#include "fuzz_host.h"

namespace {

using namespace vyrfuzz;

double In(const Run& run, int k) { return FromBits(run.before[size_t(k)].bits); }

// Bit for bit, except that any NaN stands for any NaN (which NaN an operation gives is the processor's).
void ExpectPayoff(const Run& run, int k, double expected) {
  const uint64_t bits = run.block.GetBits(k);
  Expect(std::isnan(expected) ? IsNaN(bits) : bits == BitsOf(expected), "the payoff follows its formula");
}

const std::vector<Subject>& Subjects() {
  auto net = [](const Run& r) {
    const double t = In(r, 2) - In(r, 3);
    ExpectPayoff(r, 5, t - In(r, 4));
  };
  auto difference = [](const Run& r) { ExpectPayoff(r, 5, In(r, 3) - In(r, 2)); };
  auto passFirst = [](const Run& r) {
    Expect(r.block.GetBits(5) == r.before[2].bits, "the first input passes bit for bit");
  };
  auto passSecond = [](const Run& r) {
    Expect(r.block.GetBits(5) == r.before[3].bits, "the second input passes bit for bit");
  };
  auto netPlus = [](const Run& r) {
    const double t = In(r, 2) - In(r, 3);
    const double u = t - In(r, 4);
    ExpectPayoff(r, 5, u + In(r, 6));
  };
  auto gated = [](const Run& r) {
    if (In(r, 3) <= 0.0) {
      Expect(r.block.GetBits(5) == r.before[5].bits, "a shut gate leaves the payoff");
      return;
    }
    const double t = In(r, 3) - In(r, 4);
    ExpectPayoff(r, 5, In(r, 2) + t);
  };
  auto centre = [](const Run& r) {
    const Snapshot& X = r.before[2];
    if (!X.data()) {
      Expect(r.block.GetBits(4) == r.before[4].bits, "X without data leaves Effect");
      return;
    }
    double sum = 0.0;
    for (uint64_t element : X.elements) sum = sum + FromBits(element);
    ExpectPayoff(r, 4, In(r, 3) - sum);
  };
  static const std::vector<Subject> subjects = {
      {"payoff5", "{SSDDDD}", {5}, net},
      {"payoff2", "{SSDDDD}", {5}, difference},
      {"payoff_base", "{SSDDDD}", {5}, difference},
      {"payoff12", "{SSDDDD}", {5}, difference},
      {"payoff7", "{SSDDDD}", {5}, passFirst},
      {"payoff6", "{SSDDDD}", {5}, passSecond},
      {"payoff13", "{SSDDDDD}", {5}, netPlus},
      {"payoff10", "{SSDDDD}", {5}, gated},
      {"result6", "{SSDDDDDDDDD}", {6, 7, 8, 9, 10}, nullptr},
      {"contest3", "{SSDDDDDDD}", {7, 8}, nullptr},
      {"centre_effect", "{SSMDDDD}", {4}, centre},
      {"centre_effect1", "{SSMDDDD}", {4}, centre},
      {"agent_effect", "{SS}", {}, nullptr},
  };
  return subjects;
}

}  // namespace

VYR_FUZZ_TARGET(Subjects)
