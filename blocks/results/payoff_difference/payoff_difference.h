// The payoff as the second input less the first.
#pragma once
#include "block.h"

namespace vyr {

struct PayoffDifference {
  static constexpr char signature[] = "{SSDDDD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppDoubleVar In1, In2, In3, Payoff;
  VYR_VARIABLES(FirstSignal, SecondSignal, In1, In2, In3, Payoff)
};

void PayoffDifferenceModel(PayoffDifference& b, void* extra);

}  // namespace vyr
