// The effect for the centre: Gross less the sum of all elements of X.
#pragma once
#include "block.h"

namespace vyr {

struct CentreEffect {
  static constexpr char signature[] = "{SSMDDDD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppMatrixVar<> X;
  vyrbcppDoubleVar Gross, Effect, Spare;
  VYR_VARIABLES(FirstSignal, SecondSignal, X, Gross, Effect, Spare)
};

void CentreEffectModel(CentreEffect& b, void* extra);

}  // namespace vyr
