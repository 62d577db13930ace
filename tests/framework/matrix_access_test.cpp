// Matrix operations on host matrices, driven through a test block whose model the test supplies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <type_traits>

#include "attach.h"
#include "entry_point.h"
#include "host.h"

namespace vyr {
ServiceAddress hostServiceTable[525];
}

namespace {

using namespace vyr;
using vyrhost::Host;
using vyrhost::Table;

struct Probe {
  // After the two signals come x, R and z at variable numbers 2, 3 and 4, which the enum below
  // names for the host-side slot calls.
  static constexpr char signature[] = "{SSMDMMDMD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppMatrixVar<> x;
  vyrbcppMatrixMatrixVar R;
  vyrbcppMatrixVar<> z;
  VYR_VARIABLES(FirstSignal, SecondSignal, x, R, z)
};

// The model for the next call: Run sets it and ProbeModel forwards to it, so each test writes its
// model inline.
std::function<void(Probe&)> body;

void ProbeModel(Probe& b, void*) { body(b); }

int32_t VYR_STDCALL ProbeEntry(uint32_t mode, HostBlockRecord* record, void* extra) {
  return EntryPoint<Probe, ProbeModel, false>(mode, record, extra, "probe");
}

// Host variable numbers of x, R and z, shown as #2, #3 and #4 in the log.
enum { x = 2, R = 3, z = 4 };

class MatrixAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    vyrhost::ResetHost();
    ASSERT_EQ(BindServices(hostServiceTable, 525), 1);
    // Logging is on from the start, so Host().log holds every service call in order.
    Host().logging = true;
  }
  // Runs f as the model of one call.
  void Run(std::function<void(Probe&)> f) {
    body = std::move(f);
    block_.Model();
  }
  vyrhost::BlockInstance block_{ProbeEntry, Probe::signature};
};

// True when every byte of the shared empty slot is still zero, showing that writes through an
// unbound matrix never landed in it.
bool EmptySlotIsZero() {
  const auto& empty = EmptyMatrixSlot<vyrbcppMatrixVar<>>;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&empty);
  for (size_t i = 0; i < sizeof empty; ++i)
    if (bytes[i]) return false;
  return true;
}

TEST_F(MatrixAccess, AMatrixWithoutDataReadsZeroAndKeepsNoWrite) {
  // With no data Rows and Cols are 0, the write goes nowhere and the read gives 0, yet each access
  // still calls the index check, so two checks are logged.
  double read = -1;
  Run([&](Probe& b) {
    EXPECT_FALSE(HasData(b.x));
    EXPECT_EQ(Rows(b.x), 0);
    EXPECT_EQ(Cols(b.x), 0);
    At(b.x, 0, 0) = 5.0;
    read = At(b.x, 0, 0);
  });
  EXPECT_EQ(read, 0.0);
  EXPECT_FALSE(vyrhost::HasBuffer(block_.Slot(x)));
  const std::vector<std::string> expected = {"vyrVarArrayIndexCheck(#2, 0, 0, 14, x, 0)",
                                             "vyrVarArrayIndexCheck(#2, 0, 0, 14, x, 0)"};
  EXPECT_EQ(Host().log, expected);
}

TEST_F(MatrixAccess, AFailedCheckReadsZeroLosesTheWriteAndTheNextFailureIsZeroAgain) {
  vyrhost::SetMatrix(block_.Slot(x), {{1, 2}, {3, 4}});
  double first = -1, second = -1;
  Run([&](Probe& b) {
    // An index one past the end or a negative one yields a scratch element: writes never reach the
    // matrix, and a later failed read sees 0 again rather than the 7 just written.
    At(b.x, 2, 0) = 7.0;
    first = At(b.x, 0, 2);  // the value written through the scratch element does not come back
    At(b.x, -1, 0) = 8.0;
    second = At(b.x, 1, -1);
  });
  EXPECT_EQ(first, 0.0);
  EXPECT_EQ(second, 0.0);
  EXPECT_EQ(vyrhost::GetMatrix(block_.Slot(x)), (Table{{1, 2}, {3, 4}}));
}

// No DoubleRef can be sliced from a checked element: it would point at a scratch that dies with it.
static_assert(!std::is_convertible_v<const CheckedElement&, const DoubleRef&>);
static_assert(!std::is_constructible_v<DoubleRef, const CheckedElement&>);

// A failed access carries its scratch with it: a copy outlives the access it was taken from, and
// reads what was written through the access before it was copied, as the one shared scratch would.
TEST_F(MatrixAccess, ACopyOfAFailedAccessHasAScratchOfItsOwn) {
  vyrhost::SetMatrix(block_.Slot(x), {{1, 2}});
  double original = -1, copied = -1, writtenBefore = -1;
  Run([&](Probe& b) {
    std::optional<CheckedElement> kept;
    {
      // kept is copied from failed and written through; failed still reads 0 while the copy, which
      // outlives it, reads 6.
      CheckedElement failed = At(b.x, 0, 5);
      kept.emplace(failed);
      *kept = 6.0;
      original = failed;
    }
    copied = *kept;

    // Here the write comes before the copy, so the copy takes the 6 along with its scratch.
    CheckedElement failed = At(b.x, 0, 5);
    failed = 6.0;
    const CheckedElement copy(failed);
    writtenBefore = copy;
  });
  EXPECT_EQ(original, 0.0);
  EXPECT_EQ(copied, 6.0);
  EXPECT_EQ(writtenBefore, 6.0);
  EXPECT_EQ(vyrhost::GetMatrix(block_.Slot(x)), (Table{{1, 2}}));
}

// The moving host itself: the check puts the matrix into a new buffer with the same elements and
// frees the old one, so a module that read the old buffer would be caught.
TEST_F(MatrixAccess, TheMovingHostGivesANewBufferAtTheCheckAndFreesTheOld) {
  vyrhost::SetMatrix(block_.Slot(x), {{1, 2}});
  const int64_t live = vyrhost::LiveBuffers();
  uintptr_t before = 0, after = 0;
  double read = -1;
  // moveOnCheck makes the host relocate the buffer during the index check, so the element must be
  // read through the new address.
  Host().moveOnCheck = true;
  Run([&](Probe& b) {
    before = reinterpret_cast<uintptr_t>(b.x.data->buffer);
    read = At(b.x, 0, 1);
    after = reinterpret_cast<uintptr_t>(b.x.data->buffer);
  });
  Host().moveOnCheck = false;
  EXPECT_NE(after, before);
  // The live buffer count is unchanged: the move allocated one buffer and freed the old one.
  EXPECT_EQ(vyrhost::LiveBuffers(), live);
  EXPECT_EQ(read, 2.0);
  EXPECT_EQ(vyrhost::GetMatrix(block_.Slot(x)), (Table{{1, 2}}));
}

TEST_F(MatrixAccess, AnElementAfterAResizeComesFromTheNewBuffer) {
  vyrhost::SetMatrix(block_.Slot(x), {{1, 2}, {3, 4}, {5, 6}});
  Run([&](Probe& b) {
    // After a 3 by 3 resize with keep 1, the accesses go to the new buffer: (2, 2) gets 9 and (0,
    // 2) gets (1, 1), which is 4; (1, 2) is never written.
    Resize(b.x, 3, 3, 1);
    At(b.x, 2, 2) = 9.0;
    At(b.x, 0, 2) = At(b.x, 1, 1);
  });
  const uint64_t u = vyrhost::unwrittenBits;
  EXPECT_EQ(vyrhost::GetBits(block_.Slot(x)), (vyrhost::BitsTable{{vyrhost::BitsOf(1.0), vyrhost::BitsOf(2.0), vyrhost::BitsOf(4.0)},
                                                                  {vyrhost::BitsOf(3.0), vyrhost::BitsOf(4.0), u},
                                                                  {vyrhost::BitsOf(5.0), vyrhost::BitsOf(6.0), vyrhost::BitsOf(9.0)}}));
  // The resize first asks for access data and then passes its own arguments to the host's resize.
  EXPECT_EQ(Host().log[0], "vyrGetVarArrayAccessData(#2)");
  EXPECT_EQ(Host().log[1], "vyrResizeVarArray(#2, 3, 3, 1, 0)");
}

TEST_F(MatrixAccess, FlatAtCountsInRowMajorOrder) {
  vyrhost::SetMatrix(block_.Slot(x), {{1, 2, 3}, {4, 5, 6}});
  std::vector<double> seen;
  Run([&](Probe& b) {
    // In row-major order, 3 reads (1, 0), which is 4, and 5 reads (1, 2), which is 6; 6 and -1
    // fail the check and read 0.
    for (int32_t e : {0, 3, 5, 6, -1}) seen.push_back(FlatAt(b.x, e));
  });
  EXPECT_EQ(seen, (std::vector<double>{1, 4, 6, 0, 0}));
  // A flat check is logged with the index, 1 and code 15, where a two-index access logs code 14.
  EXPECT_EQ(Host().log[1], "vyrVarArrayIndexCheck(#2, 3, 1, 15, x, 0)");
}

TEST_F(MatrixAccess, AnInnerMatrixOutsideTheOuterIsUnboundAndLeftAlone) {
  vyrhost::SetMatrixOfMatrices(block_.Slot(R), 1, 2);
  Run([&](Probe& b) {
    // Index 2 of a 1 by 2 matrix of matrices lies outside it, so MatrixAt returns an unbound
    // record without data; Resize makes no host call and the write is dropped.
    auto inner = MatrixAt(b.R, 2);
    EXPECT_EQ(inner.bound, 0);
    EXPECT_FALSE(HasData(inner));
    EXPECT_EQ(Rows(inner), 0);
    Resize(inner, 4, 4, 0);
    At(inner, 0, 0) = 3.0;
    EXPECT_EQ(double(At(inner, 0, 0)), 0.0);
  });
  // The dropped write left the shared empty slot all zero.
  EXPECT_TRUE(EmptySlotIsZero());
  EXPECT_EQ(vyrhost::Calls("vyrResizeVarArray"), 0);
  EXPECT_EQ(vyrhost::RowsOf(block_.Slot(R)), 1);
  EXPECT_EQ(vyrhost::ColsOf(block_.Slot(R)), 2);
  const std::vector<std::string> expected = {"vyrVarArrayIndexCheck(#3, 2, 1, 15, null, 0)",
                                             "vyrVarArrayIndexCheck(?, 0, 0, 14, null, 0)",
                                             "vyrVarArrayIndexCheck(?, 0, 0, 14, null, 0)"};
  EXPECT_EQ(Host().log, expected);
}

TEST_F(MatrixAccess, AnInnerSlotWithoutABufferIsBoundAndResizedByTheHost) {
  vyrhost::SetMatrixOfMatrices(block_.Slot(R), 1, 2);
  vyrhost::SetMatrix(vyrhost::InnerSlot(block_.Slot(R), 0), {{1, 2}});
  Run([&](Probe& b) {
    // Element 1 exists but has no buffer; it is still bound, so Resize goes to the host and
    // creates the buffer.
    auto inner = MatrixAt(b.R, 1);
    EXPECT_EQ(inner.bound, 1);
    EXPECT_FALSE(HasData(inner));
    Resize(inner, 2, 1, 0);
    At(inner, 1, 0) = 6.5;
    auto first = MatrixAt(b.R, 0);
    EXPECT_EQ(Cols(first), 2);
    EXPECT_EQ(double(At(first, 0, 1)), 2.0);
  });
  EXPECT_EQ(vyrhost::GetBits(vyrhost::InnerSlot(block_.Slot(R), 1)),
            (vyrhost::BitsTable{{vyrhost::unwrittenBits}, {vyrhost::BitsOf(6.5)}}));
  // An inner slot appears in the log as the outer variable number with the element index in
  // brackets.
  EXPECT_EQ(Host().log[1], "vyrGetVarArrayAccessData(#3[1])");
  EXPECT_EQ(Host().log[2], "vyrResizeVarArray(#3[1], 2, 1, 0, 0)");
  EXPECT_EQ(Host().log[3], "vyrVarArrayIndexCheck(#3[1], 1, 0, 14, null, 0)");
}

TEST_F(MatrixAccess, ResizeWithKeepHoldsTheOldElementsInPlace) {
  vyrhost::SetMatrix(block_.Slot(x), {{1, 2}, {3, 4}, {5, 6}});
  // With keep 1 each old element stays at its row and column, and the new cells hold the host's
  // unwritten pattern.
  Run([&](Probe& b) { Resize(b.x, 3, 3, 1); });
  const uint64_t u = vyrhost::unwrittenBits;
  const vyrhost::BitsTable kept = vyrhost::GetBits(block_.Slot(x));
  EXPECT_EQ(kept, (vyrhost::BitsTable{{vyrhost::BitsOf(1.0), vyrhost::BitsOf(2.0), u},
                                      {vyrhost::BitsOf(3.0), vyrhost::BitsOf(4.0), u},
                                      {vyrhost::BitsOf(5.0), vyrhost::BitsOf(6.0), u}}));
}

// A bound destination keeps its slot and the host copies into it once; an unbound one is only
// repointed at the source slot with no host call and stays unbound.
TEST_F(MatrixAccess, AssignCopiesIntoABoundDestinationAndRepointsAnUnboundOne) {
  vyrhost::SetMatrix(block_.Slot(x), {{1, 2}, {3, 4}});
  vyrhost::SetMatrix(block_.Slot(z), {{9}});
  Run([&](Probe& b) {
    MatrixSlot* before = b.z.data;
    Assign(b.z, b.x);
    EXPECT_EQ(b.z.data, before);
    auto unbound = MatrixAt(b.R, 0);  // R has no data: an unbound temporary
    Assign(unbound, b.x);
    EXPECT_EQ(unbound.data, b.x.data);
    EXPECT_EQ(unbound.bound, 0);
  });
  EXPECT_EQ(vyrhost::GetMatrix(block_.Slot(z)), (Table{{1, 2}, {3, 4}}));
  EXPECT_EQ(vyrhost::Calls("vyrCopyVarArray"), 1);
  EXPECT_EQ(Host().log[0], "vyrCopyVarArray(#4, #2)");
}

}  // namespace
