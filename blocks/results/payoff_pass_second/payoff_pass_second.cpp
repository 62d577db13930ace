// Payoff := the 8 bytes of In2.
#include "payoff_pass_second.h"

namespace vyr {

void PayoffPassSecondModel(PayoffPassSecond& b, void*) { b.Payoff = b.In2; }

}  // namespace vyr
