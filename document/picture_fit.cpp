/*
 * Works out a picture's printed size and averages its pixels down to it, one source row at a time.
 * The constructor computes beforehand which source pixels each output column and row covers;
 * addRow then shrinks a row across, queues it in narrow_ and emits a printed row once its last
 * source row has arrived. shrinkPicture drives the same class over a whole picture and collects
 * the rows.
 */
#include "document/picture_fit.h"

#include <algorithm>
#include <utility>

void fittedSize(unsigned width, unsigned height, unsigned maxWidth, unsigned* outWidth, unsigned* outHeight) {
  if (width <= maxWidth || width == 0) {
    *outWidth = width;
    *outHeight = height;
    return;
  }
  *outWidth = maxWidth;
  // Adding half the divisor rounds to nearest: 1000 x 333 on 576 dots gives (383616 + 1000) / 2000
  // = 192. The product is taken in 64 bits because it can exceed 32.
  unsigned long long h = (static_cast<unsigned long long>(height) * maxWidth * 2 + width) / (2ULL * width);
  *outHeight = h == 0 ? 1 : static_cast<unsigned>(h);
}

// Shrinking 5 to 2 makes the scale 2.5: output 0 takes pixels 0 to 2 with weights 0.4, 0.4 and
// 0.2, output 1 takes pixels 2 to 4 with 0.2, 0.4 and 0.4.
std::vector<RowShrinker::Span> RowShrinker::spans(unsigned from, unsigned to) {
  std::vector<Span> result(to);
  const double scale = static_cast<double>(from) / to;
  for (unsigned i = 0; i < to; ++i) {
    double start = i * scale, end = (i + 1) * scale;
    unsigned first = static_cast<unsigned>(start);
    unsigned last = static_cast<unsigned>(end);
    // The final span ends at `from` itself, one past the last pixel.
    if (last >= from) last = from - 1;
    result[i].first = first;
    for (unsigned s = first; s <= last; ++s) {
      double lo = s > start ? s : start, hi = s + 1 < end ? s + 1 : end;
      result[i].weights.push_back(hi > lo ? (hi - lo) / scale : 0.0);
    }
  }
  return result;
}

RowShrinker::RowShrinker(unsigned fromWidth, unsigned fromHeight, unsigned width, unsigned height,
                         std::function<void(unsigned, const unsigned char*)> emit)
    : fromWidth_(fromWidth),
      fromHeight_(fromHeight),
      width_(width),
      height_(height),
      same_(width >= fromWidth && height >= fromHeight),
      emit_(std::move(emit)) {
  // A zero size gets no spans, as spans divides by it; addRow then drops the rows.
  if (same_ || width == 0 || height == 0) return;
  across_ = spans(fromWidth, width);
  down_ = spans(fromHeight, height);
  sums_.resize(width);
  out_.resize(width);
}

void RowShrinker::addRow(const unsigned char* in) {
  if (nextSource_ >= fromHeight_) return;
  const unsigned source = nextSource_++;
  if (same_) {
    emit_(source, in);
    return;
  }
  if (width_ == 0 || nextRow_ >= height_) return;
  // Across first, into a row of the output's width; down once a printed
  // row's last source row is in. The sums keep the order of a whole-picture
  // shrink, so the dots are the same to the last bit.
  std::vector<float> narrow(width_);
  for (unsigned x = 0; x < width_; ++x) {
    double sum = 0;
    const Span& span = across_[x];
    for (std::size_t k = 0; k < span.weights.size(); ++k) sum += span.weights[k] * in[span.first + k];
    narrow[x] = static_cast<float>(sum);
  }
  if (narrow_.empty()) narrowFirst_ = source;
  narrow_.push_back(std::move(narrow));
  // One source row can finish two printed rows: with 3 rows kept at 3 and only the width shrunk,
  // source row 2 completes printed rows 1 and 2.
  while (nextRow_ < height_) {
    const Span& span = down_[nextRow_];
    if (span.first + span.weights.size() - 1 > source) break;
    std::fill(sums_.begin(), sums_.end(), 0.0);
    for (std::size_t k = 0; k < span.weights.size(); ++k) {
      const std::vector<float>& row = narrow_[span.first + k - narrowFirst_];
      for (unsigned x = 0; x < width_; ++x) sums_[x] += span.weights[k] * row[x];
    }
    for (unsigned x = 0; x < width_; ++x) {
      double v = sums_[x] + 0.5;
      out_[x] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    emit_(nextRow_++, out_.data());
    // Rows before the next printed row's first are done with.
    const unsigned keepFrom = nextRow_ < height_ ? down_[nextRow_].first : source + 1;
    // In 5 to 2, source row 2 stays after printed row 0 because printed row 1 takes a share of it
    // too.
    while (!narrow_.empty() && narrowFirst_ < keepFrom) {
      narrow_.pop_front();
      ++narrowFirst_;
    }
  }
}

GreyPicture shrinkPicture(const GreyPicture& picture, unsigned width, unsigned height) {
  if (width >= picture.width && height >= picture.height) return picture;
  GreyPicture result;
  result.width = width;
  result.height = height;
  result.pixels.resize(static_cast<std::size_t>(width) * height);
  RowShrinker shrinker(picture.width, picture.height, width, height,
                       [&result](unsigned y, const unsigned char* row) { std::copy(row, row + result.width, result.row(y)); });
  for (unsigned y = 0; y < picture.height; ++y) shrinker.addRow(picture.row(y));
  return result;
}
