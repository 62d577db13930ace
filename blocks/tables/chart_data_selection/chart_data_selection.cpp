// Copies the rows of x that fit the limit into z, column 3 appended, plus a partial row cut to the limit.
#include "chart_data_selection.h"

#include <cmath>

#include "convert.h"

namespace vyr {

namespace {
constexpr int32_t charged = 3;  // the column of x appended and charged against the limit

// Cells 0 .. cx - 1 of row k of x into row k of z, left to right.
void CopyRow(ChartDataSelection& b, int32_t k, int32_t cx) {
  for (int32_t c = 0; c < cx; ++c) At(b.z, k, c) = At(b.x, k, c);
}
}  // namespace

void ChartDataSelectionModel(ChartDataSelection& b, void*) {
  if (!HasData(b.x)) return;
  if (!HasData(b.y)) return;
  const int32_t rx = Rows(b.x);
  const int32_t cx = Cols(b.x);
  const int32_t ry = Rows(b.y);
  const int32_t cz = WrapAdd(cx, 1);  // the width asked of z
  const double limit = b.limit;

  int32_t s = 0;
  int32_t count = 0;
  for (int32_t i = 0; i < ry; ++i) {
    const double value = At(b.y, i, b.a);
    const double sum = static_cast<double>(s) + value;
    s = TruncateToInt32(sum);  // the fraction is dropped before the next row is added
    const double running = s;
    if (running < limit || std::isnan(limit)) ++count;
  }

  if (count >= rx) {
    Resize(b.z, count, cz, 0);
    for (int32_t k = 0; k < count; ++k) {
      CopyRow(b, k, cx);
      At(b.z, k, cx) = At(b.x, k, charged);
    }
    return;
  }

  Resize(b.z, count + 1, cz, 0);  // count < rx: no overflow
  double total = +0.0;
  for (int32_t j = 0; j < count; ++j) {
    CopyRow(b, j, cx);
    const double cell = At(b.x, j, charged);
    total = total + cell;
    At(b.z, j, cx) = At(b.x, j, charged);
  }
  CopyRow(b, count, cx);
  const double remainder = limit - total;
  At(b.z, count, cx) = remainder;
  const double cell = At(b.x, count, charged);
  if (remainder > cell) At(b.z, count, cx) = At(b.x, count, charged);
}

}  // namespace vyr
