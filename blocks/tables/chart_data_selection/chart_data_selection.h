// Chart data selection: the leading rows of x whose running sum of y's column a stays below limit.
#pragma once
#include "block.h"
#include "setup_parameter.h"

namespace vyr {

struct ChartDataSelection {
  static constexpr char signature[] = "{SSMDDMDMD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppMatrixVar<> x;
  vyrbcppDoubleVar limit;
  vyrbcppMatrixVar<> y;
  vyrbcppMatrixVar<> z;
  VYR_VARIABLES(FirstSignal, SecondSignal, x, limit, y, z)

  int32_t a = 2;  // the column of y that is summed
  static constexpr SetupParameter<ChartDataSelection> setup{&ChartDataSelection::a, "a", "a"};
};

void ChartDataSelectionModel(ChartDataSelection& b, void* extra);

}  // namespace vyr
