// Effect := Gross - (sum of the elements of X in row-major order), summed in Effect itself.
#include "centre_effect.h"

#include "convert.h"

namespace vyr {

void CentreEffectModel(CentreEffect& b, void*) {
  if (!HasData(b.X)) return;  // Effect keeps what it holds
  const int32_t n = WrapMul(Rows(b.X), Cols(b.X));
  b.Effect = 0.0;
  for (int32_t e = 0; e < n; ++e) {
    const double v = FlatAt(b.X, e);
    b.Effect = b.Effect + v;
  }
  b.Effect = b.Gross - b.Effect;
}

}  // namespace vyr
