// Agent split: the rows of a project table distributed over num per-agent tables.
#pragma once
#include "block.h"
#include "setup_parameter.h"

namespace vyr {

struct AgentSplit {
  static constexpr char signature[] = "{SSMDMMD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppMatrixVar<> X;
  vyrbcppMatrixMatrixVar Y;
  VYR_VARIABLES(FirstSignal, SecondSignal, X, Y)

  int32_t num = 2;  // the number of agents
  static constexpr SetupParameter<AgentSplit> setup{&AgentSplit::num, "num", "Количество агентов"};
};

void AgentSplitModel(AgentSplit& b, void* extra);

}  // namespace vyr
