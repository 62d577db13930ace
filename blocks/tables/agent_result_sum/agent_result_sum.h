// Agent result sum: column 1 times the last column over column 2, summed over every inner matrix.
#pragma once
#include "block.h"

namespace vyr {

struct AgentResultSum {
  static constexpr char signature[] = "{SSMMDMMDD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppMatrixMatrixVar X;
  vyrbcppMatrixMatrixVar Y;  // bound, never read or written
  vyrbcppDoubleVar Total;
  VYR_VARIABLES(FirstSignal, SecondSignal, X, Y, Total)
};

void AgentResultSumModel(AgentResultSum& b, void* extra);

}  // namespace vyr
