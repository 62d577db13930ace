// A budget shared between two participants, served in order of weight per request.
#pragma once
#include "block.h"

namespace vyr {

struct BudgetContest {
  static constexpr char signature[] = "{SSDDDDDDD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppDoubleVar Weight1, Weight2, Request1, Request2, Budget, Grant1, Grant2;
  VYR_VARIABLES(FirstSignal, SecondSignal, Weight1, Weight2, Request1, Request2, Budget, Grant1, Grant2)
};

void BudgetContestModel(BudgetContest& b, void* extra);

}  // namespace vyr
