// Payoff := the 8 bytes of In1.
#include "payoff_pass_first.h"

namespace vyr {

void PayoffPassFirstModel(PayoffPassFirst& b, void*) { b.Payoff = b.In1; }

}  // namespace vyr
