// Agent join: the inner matrices of X stacked into one table, each row led by its matrix's number.
#pragma once
#include "block.h"

namespace vyr {

struct AgentJoin {
  static constexpr char signature[] = "{SSMMDMD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppMatrixMatrixVar X;
  vyrbcppMatrixVar<> Y;
  VYR_VARIABLES(FirstSignal, SecondSignal, X, Y)
};

void AgentJoinModel(AgentJoin& b, void* extra);

}  // namespace vyr
