// Every module answers the call modes through its one entry point, under the floating-point guard.
#include <map>
#include <string>

#include "blocks.h"
#include "fpu.h"
#include "testing.h"

namespace {

using namespace vyrtest;

// Whether the module's block declares a setup parameter, and so answers modes 5, 51 and 53.
bool HasSetupParameter(const std::string& name) {
  static const std::map<std::string, bool> declared = {
#define VYR_DELIVERABLE(name, block, signature, folder, caption, services, guarded) \
  {#name, vyr::HasSetupParameter<vyr::block>},
#include "deliverables.def"
#undef VYR_DELIVERABLE
  };
  return declared.at(name);
}

class CallModes : public HostTest, public ::testing::WithParamInterface<Deliverable> {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    module_ = std::make_unique<Module>(GetParam().name);
    ASSERT_TRUE(module_->loaded());
    signature_ = GetParam().signature;
  }
  std::unique_ptr<Module> module_;
  std::string signature_;
};

TEST_P(CallModes, LoadFetchesHugeValueOnce) { EXPECT_EQ(Calls("vyrGetHugeDouble"), 1); }

TEST_P(CallModes, SignatureMatchesOnlyByteForByte) {
  BlockInstance block(*module_, signature_);
  std::string lower = signature_;
  for (char& c : lower) c = char(std::tolower(c));
  std::string longer = signature_;
  longer.insert(longer.size() - 1, "D");
  std::string shorter = signature_;
  shorter.erase(shorter.size() - 2, 1);
  struct Case {
    std::string text;
    int32_t expected;
  };
  for (const Case& c : {Case{signature_, 0}, Case{lower, 2}, Case{longer, 2}, Case{shorter, 2}, Case{"", 2},
                        Case{signature_ + " ", 2}, Case{" " + signature_, 2}})
    EXPECT_EQ(block.Call(4, c.text.c_str()), c.expected) << c.text;
  EXPECT_EQ(block.Call(4, nullptr), 2);
}

TEST_P(CallModes, UnrecognisedModesDoNothing) {
  BlockInstance block(*module_, signature_);
  void* const object = block.record.blockData;
  ASSERT_NE(object, nullptr);
  std::vector<uint32_t> modes = {3, 6, 50, 52, 54, 100, 0x80000000u, 0xFFFFFFFFu};
  if (!HasSetupParameter(GetParam().name)) modes.insert(modes.end(), {5, 51, 53});
  const int64_t callsBefore = TotalCalls();
  const std::string text = MakeText({"vyrbcppsetupparameters", "var", "a", "5", "end"});
  for (uint32_t mode : modes) {
    EXPECT_EQ(block.Call(mode, text.c_str()), 0) << mode;
    EXPECT_EQ(block.record.blockData, object) << mode;
  }
  EXPECT_EQ(TotalCalls(), callsBefore);
  EXPECT_TRUE(Host().savedWords.empty());
}

TEST_P(CallModes, CleanupFreesAndLeavesBlockDataAlone) {
  BlockInstance block(*module_, signature_);
  void* const object = block.record.blockData;
  EXPECT_EQ(block.Call(1), 0);
  EXPECT_EQ(block.record.blockData, object);
  block.record.blockData = nullptr;  // the host forgets the freed object
  EXPECT_EQ(block.Call(1), 0);       // cleanup of nothing
  EXPECT_EQ(block.record.blockData, nullptr);
}

TEST_P(CallModes, ModesThatNeedAnObjectDoNothingWithoutOne) {
  BlockInstance block(*module_, signature_);
  void* const object = block.record.blockData;
  block.record.blockData = nullptr;
  for (uint32_t mode : {2u, 5u, 51u, 53u}) {
    EXPECT_EQ(block.Call(mode, MakeText({"vyrbcppsetupparameters"}).c_str()), 0) << mode;
    EXPECT_EQ(block.record.blockData, nullptr) << mode;
  }
  EXPECT_EQ(TotalCalls(), 0 + Calls("vyrGetHugeDouble"));
  block.record.blockData = object;
}

TEST_P(CallModes, ModelWritesBackTheBlockDataItStartedWith) {
  BlockInstance block(*module_, signature_);
  // Matrices with data, so that the matrix blocks call the host while their model runs.
  for (int k = 0; k < block.VariableCount(); ++k) {
    if (block.VariableKind(k) == Kind::Matrix) SetMatrix(block.Slot(k), {{1, 2, 3, 4}, {5, 6, 7, 8}});
    if (block.VariableKind(k) == Kind::MatrixOfMatrices) {
      SetMatrixOfMatrices(block.Slot(k), 1, 2);
      for (int e = 0; e < 2; ++e) SetMatrix(InnerSlot(block.Slot(k), e), {{0, 1, 2, 3}});
    }
  }
  void* const object = block.record.blockData;
  Host().scribbleOn = &block.record.blockData;
  EXPECT_EQ(block.Model(), 0);
  Host().scribbleOn = nullptr;
  EXPECT_EQ(block.record.blockData, object);
}

// Each model call binds the records to the VarArea of that call: after the host moves it, nothing
// reaches the old place (freed, so AddressSanitizer would report it).
TEST_P(CallModes, TheBindingFollowsAVarAreaThatMoved) {
  BlockInstance block(*module_, signature_);
  for (int k = 0; k < block.VariableCount(); ++k) {
    if (block.VariableKind(k) == Kind::Double) block.Set(k, 1.5 + k);
    if (block.VariableKind(k) == Kind::Matrix) SetMatrix(block.Slot(k), {{1, 2, 3, 4}, {5, 6, 7, 8}});
  }
  EXPECT_EQ(block.Model(), 0);
  block.MoveVarArea();
  EXPECT_EQ(block.Model(), 0);
}

TEST_F(HostTest, TwoModelCallsWithTwoVarAreas) {
  Module module("payoff5");
  BlockInstance block(module, "{SSDDDD}");
  block.Set(2, 10), block.Set(3, 3), block.Set(4, 2);
  block.Model();
  EXPECT_EQ(block.Get(5), 5.0);
  block.MoveVarArea();
  block.Set(2, 20);
  block.Model();
  EXPECT_EQ(block.Get(5), 15.0);
}

// The host's own floating-point control: all six exceptions unmasked in the x87 control word and
// in MXCSR, rounding toward zero unless it says nearest, and in the x87 precision 53 bits.
constexpr uint16_t towardZero = 0x0C00;
constexpr uint16_t hostControl = towardZero | 0x0200 | 0x0040;
constexpr uint32_t sseMasks = 0x1F80;
uint32_t HostMxcsr(bool nearest = false) {
  return (vyr::fpu::ReadMxcsr() & ~sseMasks & ~0x6000u & ~0x3Fu) | (nearest ? 0u : 0x6000u);
}

TEST_P(CallModes, TheHostsFloatingPointControlSurvivesEveryMode) {
  BlockInstance block(*module_, signature_);
  const uint32_t hostMxcsr = HostMxcsr();
  for (uint32_t mode : {2u, 4u, 3u, 53u}) {
    const FpuAfter after =
        UnderHostControl(hostControl, hostMxcsr, [&] { return block.Call(mode, signature_.c_str()); });
    EXPECT_EQ(after.result, 0) << mode;
    EXPECT_EQ(after.control, hostControl) << mode;
    if (vyr::fpu::usesSse) {
      EXPECT_EQ(after.mxcsr, hostMxcsr) << mode;
    }
  }
}

TEST_P(CallModes, PendingExceptionFlagsAreClearedOnReturn) {
  BlockInstance block(*module_, signature_);
  volatile double zero = 0.0;
  volatile double raised = 1.0 / zero;  // zero-divide flag, with the masks on
  volatile long double longZero = 0.0L;
  volatile long double longRaised = 1.0L / longZero;  // the same in the x87
  (void)raised;
  (void)longRaised;
  EXPECT_EQ(block.Call(4, signature_.c_str()), 0);
  uint16_t status;
  __asm__ volatile("fnstsw %0" : "=m"(status));
  EXPECT_EQ(status & 0x80FF, 0);
  if (vyr::fpu::usesSse) {
    EXPECT_EQ(vyr::fpu::ReadMxcsr() & 0x3Fu, 0u);
  }
}

// Inside a call, as a host service sees it: all six exception masks set, in the x87 and in MXCSR.
// After it: the host's masks again, no flag pending, and the other control bits as a service left
// them during the call (x87 bits 6-15, MXCSR bits 6 and 13-15).
TEST_F(HostTest, ServicesSeeEveryExceptionMaskedAndTheHostGetsItsMasksBack) {
  struct Case {
    const char* module;
    uint32_t mode;
    Table x;  // variable 2, where the mode runs a model; 1e308 + 1e308 raises overflow in it
  };
  const Case cases[] = {
      {"centre_effect", 2, {{1e308, 1e308}}},
      {"specific_efficiency3", 2, {{1, 1e308, 1e-308}}},  // the entry point with the exception guard
      {"project_sort3", 2, {{1, 2, 3, 4}}},
      {"agent_split", 5, {}},  // the setup dialog's form services
  };
  constexpr uint16_t serviceHigh = 0x0740;  // rounding down, 64-bit precision
  constexpr uint32_t serviceModes = mxcsrRoundDown;
  const uint32_t hostMxcsr = HostMxcsr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    ResetHost();
    Module module(c.module);
    ASSERT_TRUE(module.loaded());
    BlockInstance block(module, DeliverableNamed(c.module).signature);
    if (!c.x.empty()) SetMatrix(block.Slot(2), c.x);
    Host().recordFpu = true;
    Host().x87High = serviceHigh;
    Host().mxcsrModes = serviceModes;
    const FpuAfter after = UnderHostControl(hostControl, hostMxcsr, [&] { return block.Call(c.mode); });
    Host().recordFpu = false;

    ASSERT_FALSE(Host().x87Seen.empty());
    EXPECT_EQ(Host().x87Seen[0], hostControl | 0x3F);
    for (uint16_t seen : Host().x87Seen) EXPECT_EQ(seen & 0x3F, 0x3F) << std::hex << seen;
    EXPECT_EQ(after.control, (hostControl & 0x3F) | serviceHigh) << std::hex << after.control;
    EXPECT_EQ(after.status & 0x80FF, 0) << std::hex << after.status;
    if (vyr::fpu::usesSse) {
      EXPECT_EQ(Host().mxcsrSeen.size(), Host().x87Seen.size());
      EXPECT_EQ(Host().mxcsrSeen[0] & ~0x3Fu, hostMxcsr | sseMasks) << std::hex << Host().mxcsrSeen[0];
      for (uint32_t seen : Host().mxcsrSeen) EXPECT_EQ(seen & sseMasks, sseMasks) << std::hex << seen;
      EXPECT_EQ(after.mxcsr, (hostMxcsr & ~mxcsrModeBits) | serviceModes) << std::hex << after.mxcsr;
    }
  }
}

// Such a host, rounding to nearest, gets no trap from a model's arithmetic, whichever exception it
// raises, and its control back as it was: payoff5 computes (In1 - In2) - In3, here with In3 = 0.
// Each case raises its one exception (overflow with precision) where doubles use SSE.
TEST_F(HostTest, AModelTrapsOnNoExceptionThatTheHostUnmasked) {
  struct Case {
    const char* raises;
    double in1, in2;
    double payoff;  // anyNaN for any NaN
  };
  const Case cases[] = {
      {"precision", 1.0, 1e-20, 1.0},
      {"invalid", INFINITY, INFINITY, anyNaN},
      {"denormal operand", 0x1p-1074, -0x1p-1022, 0x1.0000000000001p-1022},
      {"overflow", 1.5e308, -1.5e308, INFINITY},
      {"underflow", 0x1.8p-1022, 0x1p-1022, 0x1p-1023},
  };
  Module module("payoff5");
  ASSERT_TRUE(module.loaded());
  const uint16_t nearestControl = hostControl & ~towardZero;
  const uint32_t nearestMxcsr = HostMxcsr(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raises);
    BlockInstance block(module, "{SSDDDD}");
    block.Set(2, c.in1);
    block.Set(3, c.in2);
    block.Set(4, 0.0);
    const FpuAfter after = UnderHostControl(nearestControl, nearestMxcsr, [&] { return block.Model(); });
    EXPECT_EQ(after.result, 0);
    EXPECT_TRUE(SameTable({{c.payoff}}, {{block.Get(5)}}));
    EXPECT_EQ(after.control, nearestControl) << std::hex << after.control;
    EXPECT_EQ(after.status & 0x80FF, 0) << std::hex << after.status;
    if (vyr::fpu::usesSse) {
      EXPECT_EQ(after.mxcsr, nearestMxcsr) << std::hex << after.mxcsr;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllModules, CallModes, ::testing::ValuesIn(deliverables),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
