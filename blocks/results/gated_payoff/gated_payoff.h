// The payoff In1 + (In2 - In3), computed only while the gate In2 is open.
#pragma once
#include "block.h"

namespace vyr {

struct GatedPayoff {
  static constexpr char signature[] = "{SSDDDD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppDoubleVar In1, In2, In3, Payoff;
  VYR_VARIABLES(FirstSignal, SecondSignal, In1, In2, In3, Payoff)
};

void GatedPayoffModel(GatedPayoff& b, void* extra);

}  // namespace vyr
