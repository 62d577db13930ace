// Payoff := In2 - In1; In3 is not read.
#include "payoff_difference.h"

namespace vyr {

void PayoffDifferenceModel(PayoffDifference& b, void*) { b.Payoff = b.In2 - b.In1; }

}  // namespace vyr
