// The entry point with small test blocks: the model exception guard, a failed allocation, and
// arithmetic faults under a host that unmasks floating-point exceptions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "attach.h"
#include "entry_point.h"
#include "host.h"
#include "model_exception_guard.h"

namespace vyr {
ServiceAddress hostServiceTable[525];
}

namespace {

using namespace vyr;

// Read by the replacement nothrow operator new at the end of the file; it fails exactly one
// allocation and then clears itself.
bool failNextAllocation = false;
// Makes Bomb's constructor throw, so that constructing a Throwing object fails part-way.
bool throwInConstructor = false;

// a / b, and c * b: a division by zero and an invalid operation where the host asks for traps.
struct Arithmetic {
  static constexpr char signature[] = "{SSDDDD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppDoubleVar a, b, quotient, product;
  VYR_VARIABLES(FirstSignal, SecondSignal, a, b, quotient, product)
};

void ArithmeticModel(Arithmetic& v, void*) {
  // With a = 1 and b = 0 the quotient is +infinity, and infinity times zero is NaN: one
  // zero-divide and one invalid operation.
  const double q = v.a / v.b;
  v.quotient = q;
  const double p = q * v.b;
  v.product = p;
}

struct Bomb {
  Bomb() {
    if (throwInConstructor) throw 7;
  }
};

struct Throwing {
  static constexpr char signature[] = "{SS}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  Bomb bomb;
  VYR_VARIABLES(FirstSignal, SecondSignal)
};

// Every model call throws, so any call that runs the model reaches the exception path.
void ThrowingModel(Throwing&, void*) { throw std::runtime_error("model"); }

constexpr const char* caption = "ЦЪ. Вычисление удельной эф.3.mdl";

int32_t Guarded(uint32_t mode, HostBlockRecord* record, void* extra = nullptr) {
  // The third template argument turns the model exception guard on; Unguarded passes false.
  return EntryPoint<Throwing, ThrowingModel, true>(mode, record, extra, caption);
}

int32_t Unguarded(uint32_t mode, HostBlockRecord* record) {
  return EntryPoint<Throwing, ThrowingModel, false>(mode, record, nullptr, caption);
}

int32_t CallArithmetic(uint32_t mode, HostBlockRecord* record) {
  return EntryPoint<Arithmetic, ArithmeticModel, false>(mode, record, nullptr, caption);
}

class EntryPointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vyrhost::ResetHost();
    ASSERT_EQ(BindServices(hostServiceTable, 525), 1);
    throwInConstructor = false;
  }
  // area_ is the block's variable area handed to the host record; the record's blockData starts
  // null.
  unsigned char area_[64] = {};
  HostBlockRecord record_{area_, nullptr};
};

TEST_F(EntryPointTest, InitStoresTheHostsRecordInTheNewObject) {
  // Mode 0 creates the block object, stores it in blockData and points its hostBlock back at this
  // same record; the closing mode 1 call ends the block.
  ASSERT_EQ(CallArithmetic(0, &record_), 0);
  const auto* object = static_cast<const Arithmetic*>(record_.blockData);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->hostBlock, &record_);
  CallArithmetic(1, &record_);
}

TEST_F(EntryPointTest, AFailedAllocationLeavesBlockDataNull) {
  // blockData is made non-null first, so the test shows that mode 0 overwrites it with null when
  // the allocation fails.
  record_.blockData = &record_;  // whatever was there before
  failNextAllocation = true;
  EXPECT_EQ(CallArithmetic(0, &record_), 0);
  EXPECT_EQ(record_.blockData, nullptr);
  // With blockData null, the model and closing calls return 0 and make no host call at all.
  EXPECT_EQ(CallArithmetic(2, &record_), 0);  // no object: nothing happens
  EXPECT_EQ(CallArithmetic(1, &record_), 0);
  EXPECT_EQ(vyrhost::TotalCalls(), 0);
}

TEST_F(EntryPointTest, TheGuardStopsTheCalculationAndShowsOneMessage) {
  ASSERT_EQ(Guarded(0, &record_), 0);
  void* const object = record_.blockData;
  ASSERT_NE(object, nullptr);
  // The x87 control word before the call, compared afterwards to show that the guard puts it back.
  const uint16_t control = fpu::ReadX87Control();

  // Logging records host calls in order, so the log shows StopCalc coming before the message box.
  vyrhost::Host().logging = true;
  EXPECT_EQ(Guarded(2, &record_), 0);
  vyrhost::Host().logging = false;
  EXPECT_EQ(record_.blockData, object);
  // The calculation is stopped before the message shows.
  const std::vector<std::string> calls = {"vyrStopCalc()",
                                          "vyrMessageBox(Исключение в модели, " + std::string(caption) + ", 16)"};
  EXPECT_EQ(vyrhost::Host().log, calls);
  ASSERT_EQ(vyrhost::Host().hostMessages.size(), 1u);
  const vyrhost::Message& message = vyrhost::Host().hostMessages[0];
  EXPECT_EQ(message.text, "Исключение в модели");
  const unsigned char windows1251[] = {0xC8, 0xF1, 0xEA, 0xEB, 0xFE, 0xF7, 0xE5, 0xED, 0xE8, 0xE5};  // Исключение
  // Compares the raw bytes, so the text must reach the host in code page 1251, not in UTF-8.
  EXPECT_EQ(message.text.substr(0, 10), std::string(std::begin(windows1251), std::end(windows1251)));
  EXPECT_EQ(message.caption, caption);
  EXPECT_EQ(message.flags, 0x10u);
  EXPECT_EQ(fpu::ReadX87Control(), control);

  // The next call is served as usual.
  EXPECT_EQ(Guarded(4, &record_, const_cast<char*>("{SS}")), 0);
  EXPECT_EQ(vyrhost::Host().hostMessages.size(), 1u);
  EXPECT_EQ(Guarded(1, &record_), 0);
}

TEST_F(EntryPointTest, AConstructorThatThrowsLeavesBlockDataAsItWas) {
  throwInConstructor = true;
  record_.blockData = &record_;
  // The guard also catches a throw from the constructor: blockData keeps its old value, the
  // calculation is stopped and one message is shown.
  EXPECT_EQ(Guarded(0, &record_), 0);  // the half-built object is freed again (LeakSanitizer)
  EXPECT_EQ(record_.blockData, &record_);
  EXPECT_EQ(vyrhost::Calls("vyrStopCalc"), 1);
  EXPECT_EQ(vyrhost::Host().hostMessages.size(), 1u);
}

TEST_F(EntryPointTest, WithoutTheGuardAnExceptionPassesOnAfterTheRestore) {
  ASSERT_EQ(Unguarded(0, &record_), 0);
  const uint16_t control = fpu::ReadX87Control();
  // Without the guard the exception leaves EntryPoint, yet the control word has already been
  // restored and no host service was called.
  EXPECT_THROW(Unguarded(2, &record_), std::runtime_error);
  EXPECT_EQ(fpu::ReadX87Control(), control);
  EXPECT_EQ(vyrhost::TotalCalls(), 0);
  Unguarded(1, &record_);
}

double Read(const unsigned char* at) {
  double value;
  std::memcpy(&value, at, 8);
  return value;
}

TEST_F(EntryPointTest, AHostThatUnmasksExceptionsGetsInfinitiesAndNaNsNotTraps) {
  ASSERT_EQ(CallArithmetic(0, &record_), 0);
  const double one = 1.0, zero = 0.0;
  std::memcpy(area_ + 2, &one, 8);
  std::memcpy(area_ + 10, &zero, 8);

  const uint16_t savedControl = fpu::ReadX87Control();
  const uint32_t savedMxcsr = fpu::ReadMxcsr();
  // Clearing bits 0, 2 and 3 unmasks invalid, zero-divide and overflow on the x87; in MXCSR 0x0680
  // are the matching mask bits and 0x3F the sticky flags.
  const uint16_t hostControl = savedControl & ~0x0D;  // invalid, zero-divide, overflow unmasked
  const uint32_t hostMxcsr = savedMxcsr & ~0x0680u & ~0x3Fu;
  // Pending x87 exceptions are cleared first, so that an old flag cannot trap once the unmasked
  // control word is loaded.
  fpu::ClearX87Exceptions();
  fpu::WriteMxcsr(hostMxcsr);
  fpu::WriteX87Control(hostControl);
  const int32_t result = CallArithmetic(2, &record_);
  const uint16_t controlAfter = fpu::ReadX87Control();
  const uint32_t mxcsrAfter = fpu::ReadMxcsr();
  uint16_t status;
  // The status word is read before the saved control word goes back; its low six bits show whether
  // the call left any exception flag set.
  __asm__ volatile("fnstsw %0" : "=m"(status));
  fpu::WriteX87Control(savedControl);
  fpu::WriteMxcsr(savedMxcsr);

  EXPECT_EQ(result, 0);
  EXPECT_EQ(Read(area_ + 18), std::numeric_limits<double>::infinity());
  EXPECT_TRUE(std::isnan(Read(area_ + 26)));  // infinity times zero
  // The host gets its own control word and MXCSR back unchanged, while the results are infinity
  // and NaN instead of a trap.
  EXPECT_EQ(controlAfter, hostControl);
  EXPECT_EQ(status & 0x3F, 0);
  // MXCSR is compared only where the build does double arithmetic with SSE.
  if (fpu::usesSse) {
    EXPECT_EQ(mxcsrAfter, hostMxcsr);
  }
  CallArithmetic(1, &record_);
}

}  // namespace

// The allocation that CallModeInit makes; a test can make it fail.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // Fails one allocation when asked; otherwise it forwards to the throwing operator new and turns
  // its exception into null, as the nothrow form must.
  if (failNextAllocation) {
    failNextAllocation = false;
    return nullptr;
  }
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}
