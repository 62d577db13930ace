// result6: each part capped at its size, part × amount / size as the share, and the total.
#include <bit>
#include <cmath>
#include <string>

#include "testing.h"

namespace vyrtest {
namespace {

constexpr uint64_t B(double value) { return std::bit_cast<uint64_t>(value); }

constexpr double inf = INFINITY;
constexpr uint64_t signallingNaN = 0x7FF4000000000001ull;  // quieted by any x87 load
constexpr uint64_t anyNaN = 0x7FF8000000000000ull;  // expected: some NaN, bits not checked
constexpr const char* signature = "{SSDDDDDDDDD}";

enum Var { Amount1 = 2, Size1, Amount2, Size2, Part1, Part2, Total, Share1, Share2 };

struct Side {
  uint64_t amount, size, part;
};

struct SideCase {
  const char* what;
  Side in;
  uint64_t part;   // after the call
  uint64_t share;  // anyNaN for a NaN of any bits
};

void ExpectBits(uint64_t actual, uint64_t expected, const char* what) {
  if (expected == anyNaN)
    EXPECT_TRUE(std::isnan(std::bit_cast<double>(actual))) << what;
  else
    EXPECT_EQ(actual, expected) << what << ": " << std::bit_cast<double>(actual);
}

class ShareResultTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(module.loaded());
  }
  // Runs one call with both sides given; the outputs start as NaNs.
  void RunModel(const Side& one, const Side& two) {
    block.SetBits(Amount1, one.amount);
    block.SetBits(Size1, one.size);
    block.SetBits(Part1, one.part);
    block.SetBits(Amount2, two.amount);
    block.SetBits(Size2, two.size);
    block.SetBits(Part2, two.part);
    for (int k : {Total, Share1, Share2}) block.SetBits(k, nanB);
    EXPECT_EQ(block.Model(), 0);
    EXPECT_EQ(block.GetBits(Amount1), one.amount);  // inputs other than the parts stay
    EXPECT_EQ(block.GetBits(Size1), one.size);
    EXPECT_EQ(block.GetBits(Amount2), two.amount);
    EXPECT_EQ(block.GetBits(Size2), two.size);
  }

  Module module{"result6"};
  BlockInstance block{module, signature};
};

// Each case runs on side 1 and on side 2, the other side holding 1, 8, 4 (share 0.5): the sides
// do not touch each other and only the total joins them.
TEST_F(ShareResultTest, EachSideCapsItsPartAndTakesItsShare) {
  const Side other{B(1), B(8), B(4)};
  const SideCase cases[] = {
      {"part below size", {B(10), B(4), B(2)}, B(2), B(5)},
      {"part above size is capped first", {B(10), B(4), B(6)}, B(4), B(10)},
      {"part equal to size", {B(10), B(4), B(4)}, B(4), B(10)},
      {"product, then division", {B(3), B(5), B(3)}, B(3), B(1.8)},
      // 0.1 x 0.1 rounds to 0.010000000000000002; unrounded, the share would be 0.001.
      {"the product is rounded before the division", {B(0.1), B(10), B(0.1)}, B(0.1), B(0.0010000000000000002)},
      {"negative amount", {B(-10), B(4), B(2)}, B(2), B(-5)},
      {"infinite amount", {B(inf), B(4), B(2)}, B(2), B(inf)},
      {"NaN amount", {nanA, B(4), B(2)}, B(2), anyNaN},
      {"negative zero part kept", {B(10), B(4), negativeZero}, negativeZero, negativeZero},
      {"size +0.0: capped, share is the incoming part", {nanA, B(0.0), B(5)}, B(0.0), B(5)},
      {"size -0.0: capped to its bits", {nanA, negativeZero, B(5)}, negativeZero, B(5)},
      {"negative size caps", {nanA, B(-2), B(1)}, B(-2), B(1)},
      {"negative size above the part", {nanA, B(-2), B(-3)}, B(-3), B(-3)},
      {"share takes the incoming bits", {nanA, B(-1), signallingNaN}, signallingNaN, signallingNaN},
      {"+0.0 part is not above -0.0 size", {nanA, negativeZero, B(0.0)}, B(0.0), B(0.0)},
      {"NaN size computes a NaN share", {B(10), nanA, B(3)}, B(3), anyNaN},
      {"NaN part", {B(10), B(4), nanA}, nanA, anyNaN},
  };
  for (const SideCase& c : cases)
    for (int side : {1, 2}) {
      SCOPED_TRACE(std::string(c.what) + ", side " + std::to_string(side));
      const bool first = side == 1;
      RunModel(first ? c.in : other, first ? other : c.in);
      ExpectBits(block.GetBits(first ? Part1 : Part2), c.part, "this part");
      ExpectBits(block.GetBits(first ? Share1 : Share2), c.share, "this share");
      ExpectBits(block.GetBits(first ? Part2 : Part1), B(4), "other part");
      ExpectBits(block.GetBits(first ? Share2 : Share1), B(0.5), "other share");
      const double share = std::bit_cast<double>(block.GetBits(first ? Share1 : Share2));
      ExpectBits(block.GetBits(Total), std::isnan(share) ? anyNaN : B(share + 0.5), "total");
    }
}

TEST_F(ShareResultTest, BothSizesNotPositiveTotalTheIncomingParts) {
  RunModel({nanA, B(0.0), B(3)}, {nanB, B(-1), B(-4)});
  EXPECT_EQ(block.GetBits(Part1), B(0.0));
  EXPECT_EQ(block.GetBits(Part2), B(-4));
  EXPECT_EQ(block.GetBits(Share1), B(3));
  EXPECT_EQ(block.GetBits(Share2), B(-4));
  EXPECT_EQ(block.GetBits(Total), B(-1));
}

// Part1 and Part2 are outputs too: the next call starts from the capped values.
TEST_F(ShareResultTest, CappedPartsCarryIntoTheNextCall) {
  RunModel({B(10), B(4), B(6)}, {B(1), B(2), B(3)});
  EXPECT_EQ(block.GetBits(Share1), B(10));
  EXPECT_EQ(block.GetBits(Share2), B(1));
  block.SetBits(Size1, B(-1));
  block.SetBits(Size2, B(-1));
  EXPECT_EQ(block.Model(), 0);
  EXPECT_EQ(block.GetBits(Share1), B(4));
  EXPECT_EQ(block.GetBits(Share2), B(2));
  EXPECT_EQ(block.GetBits(Part1), B(-1));
  EXPECT_EQ(block.GetBits(Part2), B(-1));
  EXPECT_EQ(block.GetBits(Total), B(6));
  EXPECT_EQ(TotalCalls(), 0);
}

}  // namespace
}  // namespace vyrtest
