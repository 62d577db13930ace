// The specific efficiency block: y is x with one more column, column 1 over column 2 of each row.
#pragma once
#include "block.h"

namespace vyr {

struct SpecificEfficiency {
  static constexpr char signature[] = "{SSMDMD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppMatrixVar<> x, y;
  VYR_VARIABLES(FirstSignal, SecondSignal, x, y)
};

void SpecificEfficiencyModel(SpecificEfficiency& b, void* extra);

}  // namespace vyr
