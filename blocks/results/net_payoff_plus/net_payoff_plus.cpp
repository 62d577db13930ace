// Payoff := ((In1 - In2) - In3) + In4, every step rounded to a double.
#include "net_payoff_plus.h"

namespace vyr {

void NetPayoffPlusModel(NetPayoffPlus& b, void*) {
  const double t = b.In1 - b.In2;
  const double u = t - b.In3;
  b.Payoff = u + b.In4;
}

}  // namespace vyr
