// Shared helpers for tests that drive modules through the simulated host.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "deliverables.h"
#include "fpu.h"
#include "host.h"

namespace vyrtest {

using namespace vyrhost;

// Quiet NaNs with payloads (a signalling NaN would be quieted by an x87 load in the test itself).
inline constexpr uint64_t nanA = 0x7FF8DEADBEEF0001ull;
inline constexpr uint64_t nanB = 0xFFF80000CAFE0002ull;
inline constexpr uint64_t negativeZero = 0x8000000000000000ull;

// What an element that a resize added holds until a block writes it.
inline const double unwritten = FromBits(unwrittenBits);

// In an expected table: any NaN, for a computed NaN whose payload is the processor's choice.
inline const double anyNaN = std::numeric_limits<double>::quiet_NaN();

// Bit for bit, except that an expected anyNaN accepts any NaN.
inline ::testing::AssertionResult SameTable(const Table& expected, const Table& actual) {
  bool same = expected.size() == actual.size();
  for (size_t i = 0; same && i < expected.size(); ++i) {
    same = expected[i].size() == actual[i].size();
    for (size_t c = 0; same && c < expected[i].size(); ++c)
      same = BitsOf(expected[i][c]) == BitsOf(anyNaN) ? std::isnan(actual[i][c])
                                                      : BitsOf(expected[i][c]) == BitsOf(actual[i][c]);
  }
  if (same) return ::testing::AssertionSuccess();
  auto print = [](const Table& t) {
    std::string s;
    for (const auto& row : t) {
      s += "[";
      for (double v : row) s += " " + std::to_string(v) + (std::signbit(v) && v == 0 ? "(-0)" : "");
      s += " ]";
    }
    return s;
  };
  return ::testing::AssertionFailure() << "expected " << print(expected) << "\n  actual " << print(actual);
}

// The list's line of the deliverable of that name.
inline const Deliverable& DeliverableNamed(std::string_view name) {
  for (const Deliverable& d : deliverables)
    if (name == d.name) return d;
  ADD_FAILURE() << "no deliverable " << name;
  return deliverables[0];
}

// What a module shows when the host lacks a service name, in Windows-1251.
inline const std::string loadFailureMessage =
    "Невозможно получить доступ к сервисным функциям VYR. Возможно, версия VYR слишком старая. "
    "Попробуйте вручную перекомпилировать все автокомпилируемые модели.";

// A host's floating-point control bits: rounding toward minus infinity in the x87 control word and
// in MXCSR, and MXCSR's denormal operands read as zero.
inline constexpr uint16_t x87RoundDown = 0x0400;
inline constexpr uint32_t mxcsrRoundDown = 0x2000;
inline constexpr uint32_t mxcsrDenormalsAreZero = 0x0040;

struct FpuAfter {
  int32_t result;
  uint16_t control;
  uint32_t mxcsr;
  uint16_t status;  // x87
};

// Runs call under the given control words with no flag pending, and reads what the call left
// before the test's own control comes back. MXCSR counts only where doubles use SSE.
template <class Call>
FpuAfter UnderHostControl(uint16_t control, uint32_t mxcsr, Call call) {
  const uint16_t savedControl = vyr::fpu::ReadX87Control();
  const uint32_t savedMxcsr = vyr::fpu::ReadMxcsr();
  vyr::fpu::ClearX87Exceptions();
  vyr::fpu::WriteMxcsr(mxcsr);
  vyr::fpu::WriteX87Control(control);
  FpuAfter after;
  after.result = call();
  after.control = vyr::fpu::ReadX87Control();
  after.mxcsr = vyr::fpu::ReadMxcsr();
  __asm__ volatile("fnstsw %0" : "=m"(after.status));
  vyr::fpu::WriteX87Control(savedControl);
  vyr::fpu::WriteMxcsr(savedMxcsr);
  return after;
}

// Runs call as a host that adds the given bits to the test's own control (rounding to nearest,
// denormals as they are).
template <class Call>
int32_t UnderHostBits(uint16_t x87Bits, uint32_t mxcsrBits, Call call) {
  return UnderHostControl(vyr::fpu::ReadX87Control() | x87Bits, vyr::fpu::ReadMxcsr() | mxcsrBits, call).result;
}

// Every test starts with a fresh host state.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetHost(); }
};

}  // namespace vyrtest
