// Shared helpers for tests that drive modules through the simulated host.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "deliverables.h"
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

// What a module shows when the host lacks a service name, in Windows-1251.
inline const std::string loadFailureMessage =
    "Невозможно получить доступ к сервисным функциям VYR. Возможно, версия VYR слишком старая. "
    "Попробуйте вручную перекомпилировать все автокомпилируемые модели.";

// Every test starts with a fresh host state.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetHost(); }
};

}  // namespace vyrtest
