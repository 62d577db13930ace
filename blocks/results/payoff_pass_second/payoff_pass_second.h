// The payoff as the second input, passed on unchanged.
#pragma once
#include "block.h"

namespace vyr {

struct PayoffPassSecond {
  static constexpr char signature[] = "{SSDDDD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppDoubleVar In1, In2, In3, Payoff;
  VYR_VARIABLES(FirstSignal, SecondSignal, In1, In2, In3, Payoff)
};

void PayoffPassSecondModel(PayoffPassSecond& b, void* extra);

}  // namespace vyr
