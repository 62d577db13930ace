// Binding on a host that lacks several names: every name is still looked up, one message, no load.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "attach.h"
#include "host.h"
#include "testing.h"
#include "host_services.h"
#include "platform.h"

namespace vyr {
// Filled by BindServices, one slot per entry of the service list.
ServiceAddress hostServiceTable[525];
}

namespace {

using namespace vyr;

// SetUp writes this non-null value into every slot, so a slot that binding never writes fails both
// expectations below.
const ServiceAddress sentinel = reinterpret_cast<ServiceAddress>(uintptr_t{1});
// The names the host under test is built without.
const std::set<std::string> missing = {"vyrServiceVersion", "vyrXGPie", "vyrNetSendData",
                                       "vyrVSCreateFromConn"};

// Binds with a count of 520 instead of the full 525.
int32_t Bind520() { return BindServices(hostServiceTable, 520); }

class MissingNames : public ::testing::Test {
 protected:
  void SetUp() override {
    vyrhost::ResetHost();
    std::fill(std::begin(hostServiceTable), std::end(hostServiceTable), sentinel);
    // Cleared so that a load which reaches vyrGetHugeDouble would show.
    HugeValue = 0.0;
  }
};

TEST_F(MissingNames, EveryNameIsLookedUpAndOnlyMissingSlotsAreNull) {
  // Binding reports failure, yet every name must still have been looked up.
  EXPECT_EQ(BindServices(hostServiceTable, 525), 0);
  void* executable = platform::ExecutableHandle();
  for (int k = 0; k < 525; ++k) {
    if (missing.count(serviceNames[k])) {
      EXPECT_EQ(hostServiceTable[k], nullptr) << serviceNames[k];
    } else {
      EXPECT_NE(hostServiceTable[k], nullptr) << serviceNames[k];
      EXPECT_EQ(hostServiceTable[k], platform::FindExport(executable, serviceNames[k])) << serviceNames[k];
    }
  }
}

TEST_F(MissingNames, AttachShowsOneMessageAndRefuses) {
  // Reason 1 is refused, and no value is fetched.
  EXPECT_EQ(ModuleAttach(1, "Выигрыш7.mdl", Bind520), 0);
  EXPECT_EQ(HugeValue, 0.0);
  EXPECT_EQ(vyrhost::Calls("vyrGetHugeDouble"), 0);
  // Without recording, the real message box was shown and nothing remains to inspect.
  if (!vyrhost::recordsSystemMessages) return;  // the real MessageBoxA showed it
  const auto& messages = vyrhost::Host().systemMessages;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, "Выигрыш7.mdl");
  // MB_ICONERROR.
  EXPECT_EQ(messages[0].flags, 0x10u);
  EXPECT_EQ(messages[0].text, vyrtest::loadFailureMessage);
  // Windows-1251 bytes, whatever the compiler's own execution character set.
  const unsigned char start[] = {0xCD, 0xE5, 0xE2, 0xEE, 0xE7, 0xEC, 0xEE, 0xE6, 0xED, 0xEE, 0x20};
  // The first eleven bytes of the text must be exactly these, independent of the compiler's
  // character set.
  EXPECT_EQ(messages[0].text.substr(0, sizeof start), std::string(std::begin(start), std::end(start)));
  EXPECT_EQ(messages[0].text.size(), 156u);
}

TEST_F(MissingNames, OtherReasonsStillReturnOneAfterARefusedAttach) {
  ASSERT_EQ(ModuleAttach(1, "caption", Bind520), 0);
  // After the refusal, other reasons still return 1 and show no further message.
  for (uint32_t reason : {0u, 2u, 3u, 7u}) EXPECT_EQ(ModuleAttach(reason, "caption", Bind520), 1);
  if (vyrhost::recordsSystemMessages) {
    EXPECT_EQ(vyrhost::Host().systemMessages.size(), 1u);
  }
}

}  // namespace
