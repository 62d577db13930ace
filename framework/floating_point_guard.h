// Masks all floating-point exceptions for a call; on leaving, clears pending flags and puts the
// host's masks back, leaving every other control bit as it then is.
#pragma once
#include "fpu.h"

namespace vyr {

class FloatingPointGuard {
 public:
  static constexpr uint16_t x87Masks = 0x3F;      // control word bits 0-5
  static constexpr uint32_t sseMasks = 0x1F80;    // MXCSR bits 7-12
  static constexpr uint32_t sseFlags = 0x3F;      // MXCSR bits 0-5

  FloatingPointGuard() : keptControl_(fpu::ReadX87Control()), keptMxcsr_(fpu::ReadMxcsr()) {
    fpu::WriteX87Control(keptControl_ | x87Masks);
    if constexpr (fpu::usesSse) fpu::WriteMxcsr(keptMxcsr_ | sseMasks);
  }

  ~FloatingPointGuard() {
    fpu::ClearX87Exceptions();
    fpu::WriteX87Control(uint16_t((fpu::ReadX87Control() & ~x87Masks) | (keptControl_ & x87Masks)));
    if constexpr (fpu::usesSse)
      fpu::WriteMxcsr((fpu::ReadMxcsr() & ~(sseMasks | sseFlags)) | (keptMxcsr_ & sseMasks));
  }

  FloatingPointGuard(const FloatingPointGuard&) = delete;
  FloatingPointGuard& operator=(const FloatingPointGuard&) = delete;

 private:
  uint16_t keptControl_;
  uint32_t keptMxcsr_;
};

}  // namespace vyr
