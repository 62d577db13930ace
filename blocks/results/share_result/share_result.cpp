// Caps each part at its size, takes part × amount / size as the share, and totals the shares.
#include "share_result.h"

namespace vyr {

void ShareResultModel(ShareResult& b, void*) {
  b.Share1 = b.Part1;
  b.Share2 = b.Part2;
  if (b.Part1 > b.Size1) b.Part1 = b.Size1;
  if (b.Part2 > b.Size2) b.Part2 = b.Size2;
  // A NaN size computes the share. The product is rounded to a double before the division: the
  // x87 builds store it (-ffloat-store), SSE computes in doubles.
  if (!(b.Size1 <= 0.0)) b.Share1 = b.Part1 * b.Amount1 / b.Size1;
  if (!(b.Size2 <= 0.0)) b.Share2 = b.Part2 * b.Amount2 / b.Size2;
  b.Total = b.Share2 + b.Share1;
}

}  // namespace vyr
