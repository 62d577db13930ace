// Shared helpers for tests that drive modules through the simulated host.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "host.h"

namespace vyrtest {

using namespace vyrhost;

// Quiet NaNs with payloads (a signalling NaN would be quieted by an x87 load in the test itself).
inline constexpr uint64_t nanA = 0x7FF8DEADBEEF0001ull;
inline constexpr uint64_t nanB = 0xFFF80000CAFE0002ull;
inline constexpr uint64_t negativeZero = 0x8000000000000000ull;

// What an element that a resize added holds until a block writes it.
inline const double unwritten = FromBits(unwrittenBits);

// Every test starts with a fresh host state.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetHost(); }
};

struct Deliverable {
  const char* name;
  const char* caption;  // Windows-1251, as the module shows it
  int services;
  bool guarded;
};

inline constexpr Deliverable deliverables[] = {
#define VYR_DELIVERABLE(name, block, folder, caption, services, guarded) {#name, caption, services, guarded},
#include "deliverables.def"
#undef VYR_DELIVERABLE
};

}  // namespace vyrtest
