// The project sort block: B holds the rows of A in ascending order of column 3.
#pragma once
#include "block.h"

namespace vyr {

struct ProjectSort {
  static constexpr char signature[] = "{SSMDMDMD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppMatrixVar<Access::Unchecked> A, B, T;  // T: the exchange row
  VYR_VARIABLES(FirstSignal, SecondSignal, A, B, T)
};

void ProjectSortModel(ProjectSort& b, void* extra);

}  // namespace vyr
