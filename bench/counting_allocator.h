// Counts the process's heap allocations made outside the host's services.
#pragma once
#include <cstdint>

namespace vyrbench {

void StartCounting();
int64_t StopCounting();  // allocations since StartCounting

}  // namespace vyrbench
