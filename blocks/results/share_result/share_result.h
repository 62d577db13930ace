// Two proportional shares, each part capped at its size, and their total.
#pragma once
#include "block.h"

namespace vyr {

struct ShareResult {
  static constexpr char signature[] = "{SSDDDDDDDDD}";
  HostBlockRecord* hostBlock;
  vyrbcppSignalVar FirstSignal, SecondSignal;
  vyrbcppDoubleVar Amount1, Size1, Amount2, Size2, Part1, Part2, Total, Share1, Share2;
  VYR_VARIABLES(FirstSignal, SecondSignal, Amount1, Size1, Amount2, Size2, Part1, Part2, Total, Share1, Share2)
};

void ShareResultModel(ShareResult& b, void* extra);

}  // namespace vyr
