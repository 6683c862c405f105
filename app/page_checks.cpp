/*
 * Works out the printed size, then averages source rows into printed rows as they arrive, holding
 * only one row of column sums.
 */
#include "app/page_checks.h"

PictureSize printedSize(unsigned width, unsigned height, unsigned printable) {
  if (width <= printable || width == 0) return {width, height};
  // Rounds to the nearest row, in 64 bits so the product cannot overflow: 1000x500 at 576
  // printable gives (288000 + 500) / 1000 = 288 rows.
  unsigned long long rows = (static_cast<unsigned long long>(height) * printable + width / 2) / width;
  return {printable, rows ? static_cast<unsigned>(rows) : 1U};
}

// `to` must be nonzero and no larger than `from`, so that each dot covers at least one pixel and
// addRow's divisor is never 0.
PictureShrinker::PictureShrinker(PictureSize from, PictureSize to) : from_(from), to_(to) {
  sums_ = new unsigned long long[to.width]();
  firstColumn_ = new unsigned[to.width + 1];
  // The extra entry closes the last dot: 5 columns to 2 gives 0, 2, 5, so the dots cover 2 and 3
  // pixels.
  for (unsigned x = 0; x <= to.width; ++x) {
    firstColumn_[x] = static_cast<unsigned>(static_cast<unsigned long long>(x) * from.width / to.width);
  }
}

PictureShrinker::~PictureShrinker() {
  delete[] sums_;
  delete[] firstColumn_;
}

bool PictureShrinker::addRow(const unsigned char* row, unsigned char* out) {
  if (nextRow_ >= from_.height || outRow_ >= to_.height) return false;
  ++nextRow_;
  for (unsigned x = 0; x < to_.width; ++x) {
    unsigned long long sum = 0;
    for (unsigned c = firstColumn_[x]; c < firstColumn_[x + 1]; ++c) sum += row[c];
    sums_[x] += sum;
  }
  ++rowsSummed_;
  // The last source row of printed row outRow_.
  unsigned long long end = static_cast<unsigned long long>(outRow_ + 1) * from_.height / to_.height;
  // With 5 rows to 2, printed rows complete after source rows 2 and 5.
  if (nextRow_ < end) return false;
  for (unsigned x = 0; x < to_.width; ++x) {
    unsigned long long count = static_cast<unsigned long long>(firstColumn_[x + 1] - firstColumn_[x]) * rowsSummed_;
    // Adding half the count rounds the average to nearest.
    out[x] = static_cast<unsigned char>((sums_[x] + count / 2) / count);
    sums_[x] = 0;
  }
  rowsSummed_ = 0;
  ++outRow_;
  return true;
}
