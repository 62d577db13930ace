// The running totals block: row i of B holds the sums of columns 2 and 3 of A over rows 0 to i.
#pragma once
#include "block.h"

namespace vyr {

struct RunningTotals {
  static constexpr char signature[] = "{SSMDMD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppMatrixVar<Access::Unchecked> A, B;
  VYR_VARIABLES(FirstSignal, SecondSignal, A, B)
};

void RunningTotalsModel(RunningTotals& b, void* extra);

}  // namespace vyr
