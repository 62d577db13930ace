// Fuzzes the result blocks: the payoffs, the shares, the budget contest and the effect blocks.
#include <cmath>

#include "fuzz_host.h"

namespace {

using namespace vyrfuzz;

double In(const Run& run, int k) { return FromBits(run.before[size_t(k)].bits); }

// Bit for bit, except that any NaN stands for any NaN (which NaN an operation gives is the processor's).
void ExpectPayoff(const Run& run, int k, double expected,
                  const char* what = "the payoff follows its formula") {
  const uint64_t bits = run.block.GetBits(k);
  Expect(std::isnan(expected) ? IsNaN(bits) : bits == BitsOf(expected), what);
}

// One side of result6: the part capped at the size, then the share, or the incoming part where the
// size is not above 0.0. Gives the value the share variable must hold.
double ExpectSide(const Run& r, int amount, int size, int part, int share) {
  const uint64_t incoming = r.before[size_t(part)].bits;
  const uint64_t capped = FromBits(incoming) > In(r, size) ? r.before[size_t(size)].bits : incoming;
  Expect(r.block.GetBits(part) == capped, "a part is capped at its size, bit for bit");
  if (In(r, size) <= 0.0) {
    Expect(r.block.GetBits(share) == incoming, "a size not above 0.0 leaves the incoming part as the share");
    return FromBits(incoming);
  }
  const double expected = FromBits(capped) * In(r, amount) / In(r, size);
  ExpectPayoff(r, share, expected, "the share is part x amount / size");
  return expected;
}

const std::vector<Block>& Blocks() {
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
  // Amount1 2, Size1 3, Amount2 4, Size2 5, Part1 6, Part2 7, Total 8, Share1 9, Share2 10.
  auto share = [](const Run& r) {
    const double share1 = ExpectSide(r, 2, 3, 6, 9);
    const double share2 = ExpectSide(r, 4, 5, 7, 10);
    ExpectPayoff(r, 8, share2 + share1, "the total is the sum of the shares");
  };
  // Weight1 2, Weight2 3, Request1 4, Request2 5, Budget 6, Grant1 7, Grant2 8.
  auto contest = [](const Run& r) {
    const double p = In(r, 2) * In(r, 5);
    const bool secondFirst = In(r, 3) * In(r, 4) > p;
    const int firstRequest = secondFirst ? 5 : 4, otherRequest = secondFirst ? 4 : 5;
    const int firstGrant = secondFirst ? 8 : 7, otherGrant = secondFirst ? 7 : 8;
    if (In(r, firstRequest) >= In(r, 6)) {
      Expect(r.block.GetBits(firstGrant) == r.before[6].bits,
             "a request that reaches the budget gets the budget");
      Expect(r.block.GetBits(otherGrant) == BitsOf(0.0), "then the other gets +0.0");
      return;
    }
    Expect(r.block.GetBits(firstGrant) == r.before[size_t(firstRequest)].bits, "the first gets its request");
    const double rest = In(r, 6) - In(r, firstRequest);
    if (In(r, otherRequest) >= rest) {  // false for a NaN
      ExpectPayoff(r, otherGrant, rest, "the other gets the rest");
      return;
    }
    Expect(r.block.GetBits(otherGrant) == r.before[size_t(otherRequest)].bits, "the other gets its request");
  };
  static const std::vector<Block> blocks = {
      {"NetPayoff", {5}, net},
      {"PayoffDifference", {5}, difference},
      {"PayoffPassFirst", {5}, passFirst},
      {"PayoffPassSecond", {5}, passSecond},
      {"NetPayoffPlus", {5}, netPlus},
      {"GatedPayoff", {5}, gated},
      {"ShareResult", {6, 7, 8, 9, 10}, share},
      {"BudgetContest", {7, 8}, contest},
      {"CentreEffect", {4}, centre},
      {"AgentEffect", {}, nullptr},
  };
  return blocks;
}

}  // namespace

VYR_FUZZ_TARGET(Blocks)
