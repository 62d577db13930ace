// The payoff as the first input, passed on unchanged.
#pragma once
#include "block.h"

namespace vyr {

struct PayoffPassFirst {
  static constexpr char signature[] = "{SSDDDD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppDoubleVar In1, In2, In3, Payoff;
  VYR_VARIABLES(FirstSignal, SecondSignal, In1, In2, In3, Payoff)
};

void PayoffPassFirstModel(PayoffPassFirst& b, void* extra);

}  // namespace vyr
