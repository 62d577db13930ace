// The column product block: Z is X with column 1 multiplied by column 0 of Y, row by row.
#pragma once
#include "block.h"

namespace vyr {

struct ColumnProduct {
  static constexpr char signature[] = "{SSMDMDMD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppMatrixVar<> X, Y, Z;
  VYR_VARIABLES(FirstSignal, SecondSignal, X, Y, Z)
};

void ColumnProductModel(ColumnProduct& b, void* extra);

}  // namespace vyr
