// The net payoff plus a fourth input, which stands after the payoff.
#pragma once
#include "block.h"

namespace vyr {

struct NetPayoffPlus {
  static constexpr char signature[] = "{SSDDDDD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppDoubleVar In1, In2, In3, Payoff, In4;
  VYR_VARIABLES(FirstSignal, SecondSignal, In1, In2, In3, Payoff, In4)
};

void NetPayoffPlusModel(NetPayoffPlus& b, void* extra);

}  // namespace vyr
