// The effect for the agent: two signals and a model that does nothing.
#pragma once
#include "block.h"

namespace vyr {

struct AgentEffect {
  static constexpr char signature[] = "{SS}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  VYR_VARIABLES(FirstSignal, SecondSignal)
};

void AgentEffectModel(AgentEffect& b, void* extra);

}  // namespace vyr
