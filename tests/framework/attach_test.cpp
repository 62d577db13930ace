// Binding the host services on the full host, attach by reason code, HugeValue and ResetToHugeValue.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "attach.h"
#include "host.h"
#include "host_services.h"
#include "platform.h"

namespace vyr {
// The table that BindServices fills; the tests read it with the same 525 indices they use for
// serviceNames.
ServiceAddress hostServiceTable[525];
}

namespace {

using namespace vyr;

// A non-null marker that SetUp writes into every slot, so a slot still holding it was not written
// by a bind.
const ServiceAddress sentinel = reinterpret_cast<ServiceAddress>(uintptr_t{1});

// The binder that ModuleAttach is given: it binds the full table and returns what BindServices
// returns, which the tests expect to be 1.
int32_t Bind525() { return BindServices(hostServiceTable, 525); }

class AttachTest : public ::testing::Test {
 protected:
  // Each test starts from a fresh host, a table full of sentinels and HugeValue at 0.0, so any
  // change seen afterwards came from the call under test.
  void SetUp() override {
    vyrhost::ResetHost();
    std::fill(std::begin(hostServiceTable), std::end(hostServiceTable), sentinel);
    HugeValue = 0.0;
  }
};

TEST_F(AttachTest, BindingFillsEverySlotWithTheExecutablesExport) {
  EXPECT_EQ(Bind525(), 1);
  void* executable = platform::ExecutableHandle();
  for (int k = 0; k < 525; ++k) {
    ASSERT_NE(hostServiceTable[k], nullptr) << serviceNames[k];
    EXPECT_EQ(hostServiceTable[k], platform::FindExport(executable, serviceNames[k])) << serviceNames[k];
  }
}

TEST_F(AttachTest, ABindOf520LeavesTheRestAlone) {
  // Binding only 520 entries writes slots 0 to 519 and leaves 520 to 524 holding the sentinel.
  EXPECT_EQ(BindServices(hostServiceTable, 520), 1);
  EXPECT_NE(hostServiceTable[519], sentinel);
  for (int k = 520; k < 525; ++k) EXPECT_EQ(hostServiceTable[k], sentinel);
}

TEST_F(AttachTest, ProcessAttachFetchesHugeValue) {
  vyrhost::Host().hugeValue = 1.25e300;
  // Reason 1 binds and then asks the host once for its huge double, storing it in HugeValue
  // without posting a system message.
  EXPECT_EQ(ModuleAttach(1, "caption", Bind525), 1);
  EXPECT_EQ(HugeValue, 1.25e300);
  EXPECT_EQ(vyrhost::Calls("vyrGetHugeDouble"), 1);
  EXPECT_TRUE(vyrhost::Host().systemMessages.empty());
}

TEST_F(AttachTest, OtherReasonsReturnOneAndChangeNothing) {
  // Every reason other than 1, down to 0 and up to the all-ones value, returns 1 without binding,
  // calling the host or changing HugeValue.
  for (uint32_t reason : {0u, 2u, 3u, 4u, 99u, 0xFFFFFFFFu}) {
    EXPECT_EQ(ModuleAttach(reason, "caption", Bind525), 1) << reason;
    EXPECT_EQ(hostServiceTable[0], sentinel) << reason;
  }
  EXPECT_EQ(HugeValue, 0.0);
  EXPECT_EQ(vyrhost::TotalCalls(), 0);
}

TEST_F(AttachTest, ResetToHugeValueZeroesForCodeFourOnly) {
  vyrhost::Host().hugeValue = 3.5e200;
  ASSERT_EQ(ModuleAttach(1, "caption", Bind525), 1);
  struct Cases {
    int32_t code;
    double expected;
  };
  // The first four bytes of the record are read as the int32 code: only 4 writes 0.0 into bytes 24
  // to 31, and every other code writes the HugeValue fetched above.
  for (Cases c : {Cases{4, 0.0}, Cases{0, 3.5e200}, Cases{3, 3.5e200}, Cases{5, 3.5e200}, Cases{-4, 3.5e200},
                 // the whole int32 is the code, not its low byte or half
                 Cases{0x104, 3.5e200}, Cases{0x10004, 3.5e200}, Cases{0x4000004, 3.5e200}}) {
    unsigned char record[40];
    // The 0x77 filler shows which bytes the call writes; bytes 23 and 32, on either side of the
    // double, must stay untouched.
    std::memset(record, 0x77, sizeof record);
    std::memcpy(record, &c.code, 4);
    EXPECT_EQ(ResetToHugeValue(record), 1);
    double value;
    std::memcpy(&value, record + 24, 8);
    EXPECT_EQ(value, c.expected) << c.code;
    EXPECT_EQ(record[23], 0x77);
    EXPECT_EQ(record[32], 0x77);
  }
}

}  // namespace
