// Payoff := (In1 - In2) - In3, the difference rounded to a double before In3 is subtracted.
#include "net_payoff.h"

namespace vyr {

void NetPayoffModel(NetPayoff& b, void*) {
  const double t = b.In1 - b.In2;
  b.Payoff = t - b.In3;
}

}  // namespace vyr
