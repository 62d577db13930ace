// The deliverables as modules/deliverables.def declares them, for the programs that load them.
#pragma once

namespace vyrhost {

struct Deliverable {
  const char* name;
  const char* block;
  const char* signature;
  const char* caption;  // Windows-1251 where the compiler converts texts to it
  int services;
  bool guarded;
};

inline constexpr Deliverable deliverables[] = {
#define VYR_DELIVERABLE(name, block, signature, folder, caption, services, guarded) \
  {#name, #block, signature, caption, services, guarded},
#include "deliverables.def"
#undef VYR_DELIVERABLE
};

}  // namespace vyrhost
