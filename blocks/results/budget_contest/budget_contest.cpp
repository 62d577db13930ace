// Serves first the participant with the higher weight per request, then gives the other the rest.
#include "budget_contest.h"

namespace vyr {

namespace {

// The first gets its request, or the budget when the request reaches it; the other at most the rest.
void Serve(const vyrbcppDoubleVar& budget, const vyrbcppDoubleVar& firstRequest,
           vyrbcppDoubleVar& firstGrant, const vyrbcppDoubleVar& otherRequest,
           vyrbcppDoubleVar& otherGrant) {
  if (firstRequest >= budget) {
    firstGrant = budget;
    return;
  }
  firstGrant = firstRequest;
  const double rest = budget - firstGrant;
  if (otherRequest >= rest)
    otherGrant = rest;
  else
    otherGrant = otherRequest;  // also when either is a NaN
}

}  // namespace

void BudgetContestModel(BudgetContest& b, void*) {
  b.Grant1 = 0.0;
  b.Grant2 = 0.0;
  const double p = b.Weight1 * b.Request2;
  // Q = Weight2 × Request1 is rounded to a double before the comparison, as P is: the x87 builds
  // store it (-ffloat-store), SSE computes in doubles. Ties and NaNs serve participant 1.
  if (b.Weight2 * b.Request1 > p)
    Serve(b.Budget, b.Request2, b.Grant2, b.Request1, b.Grant1);
  else
    Serve(b.Budget, b.Request1, b.Grant1, b.Request2, b.Grant2);
}

}  // namespace vyr
