// The floating-point control of the calling thread: the x87 words and, where doubles use SSE, MXCSR.
#pragma once
#include <cstdint>

namespace vyr::fpu {

inline uint16_t ReadX87Control() {
  uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word) : : "memory");
  return word;
}

inline void WriteX87Control(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word) : "memory"); }

// The processor's clear-exceptions: the sticky flags, stack fault, summary and busy.
inline void ClearX87Exceptions() { __asm__ volatile("fnclex" : : : "memory"); }

#if defined(__SSE_MATH__)
inline constexpr bool usesSse = true;
inline uint32_t ReadMxcsr() {
  uint32_t word;
  __asm__ volatile("stmxcsr %0" : "=m"(word) : : "memory");
  return word;
}
inline void WriteMxcsr(uint32_t word) { __asm__ volatile("ldmxcsr %0" : : "m"(word) : "memory"); }
#else
inline constexpr bool usesSse = false;
inline uint32_t ReadMxcsr() { return 0; }
inline void WriteMxcsr(uint32_t) {}
#endif

}  // namespace vyr::fpu
