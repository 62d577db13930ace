// Loading every module on a host that lacks names: the modules whose list holds a missing name show
// one message under their own caption and are refused. On POSIX, a host without MessageBoxA gets
// the message as one line on standard error, the caption first.
#include <string>

#include "testing.h"

namespace {

using namespace vyrtest;

// Every module binds a name that the other hosts lack; only those with 525 bind the vyrSGP names.
bool Refused(const Deliverable& d) { return !HOST_LACKS_ONLY_SGP || d.services == 525; }

class RefusedLoads : public HostTest, public ::testing::WithParamInterface<Deliverable> {};

TEST_P(RefusedLoads, LoadsOrShowsOneMessageAndRefuses) {
  const Deliverable& d = GetParam();
#ifndef _WIN32
  ::testing::internal::CaptureStderr();
#endif
  Module module(d.name);
#ifndef _WIN32
  const std::string line = ::testing::internal::GetCapturedStderr();
  const bool onStderr = !module.loaded() && !recordsSystemMessages;
  EXPECT_EQ(line, onStderr ? std::string(d.caption) + ": " + loadFailureMessage + "\n" : "");
#endif
  EXPECT_EQ(module.loaded(), !Refused(d));
  EXPECT_EQ(Calls("vyrGetHugeDouble"), module.loaded() ? 1 : 0);
  if (!recordsSystemMessages) return;
  const auto& messages = Host().systemMessages;
  if (module.loaded()) {
    EXPECT_TRUE(messages.empty());
  } else {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, d.caption);
    EXPECT_EQ(messages[0].flags, 0x10u);
    EXPECT_EQ(messages[0].text, loadFailureMessage);
  }
}

INSTANTIATE_TEST_SUITE_P(AllModules, RefusedLoads, ::testing::ValuesIn(deliverables),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
