// The net payoff: the first input less the second, less the third.
#pragma once
#include "block.h"

namespace vyr {

struct NetPayoff {
  static constexpr char signature[] = "{SSDDDD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppDoubleVar In1, In2, In3, Payoff;
  VYR_VARIABLES(FirstSignal, SecondSignal, In1, In2, In3, Payoff)
};

void NetPayoffModel(NetPayoff& b, void* extra);

}  // namespace vyr
