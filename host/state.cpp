// The host's per-thread record of service calls and its scripted behaviour.
#include "host.h"
#include "host_services.h"

namespace vyrhost {

HostState& Host() { return PerThread<HostState>(); }

int PositionOf(std::string_view service) { return vyr::ServicePosition(service); }

void ResetHost() { Host() = HostState{}; }

int64_t Calls(std::string_view service) { return Host().calls[PositionOf(service)]; }

int64_t TotalCalls() {
  int64_t total = 0;
  for (int64_t n : Host().calls) total += n;
  return total;
}

std::string MakeText(const std::vector<std::string>& words) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) text += (i ? "\n" : "") + words[i];
  return text;
}

}  // namespace vyrhost
