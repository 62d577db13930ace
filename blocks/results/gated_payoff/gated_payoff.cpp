// Payoff := In1 + (In2 - In3) unless In2 <= 0.0; a NaN gate is open.
#include "gated_payoff.h"

namespace vyr {

void GatedPayoffModel(GatedPayoff& b, void*) {
  if (b.In2 <= 0.0) return;  // shut: Payoff keeps what it holds
  const double t = b.In2 - b.In3;
  b.Payoff = b.In1 + t;
}

}  // namespace vyr
