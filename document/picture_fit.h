// The size a picture prints at and its shrinking, row by row: one pixel one
// dot, a wider picture shrunk to the printable width, none enlarged. Shared
// by the picture filter and the printer application so both print alike.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "document/grey_picture.h"

// The printed size of a width x height picture on a head of maxWidth dots:
// as it is when it fits, else shrunk to maxWidth with its proportions (height
// rounded, at least 1).
void fittedSize(unsigned width, unsigned height, unsigned maxWidth, unsigned* outWidth, unsigned* outHeight);

// Shrinks a picture's rows, fed top to bottom, to width x height dots, each
// dot the mean of the pixels it covers (partly covered pixels in their share).
// Sizes at least as large as the picture's pass its rows unchanged. Only the
// rows one printed row covers are held.
class RowShrinker {
 public:
  // `emit` takes each printed row (width bytes) with its number, in order.
  RowShrinker(unsigned fromWidth, unsigned fromHeight, unsigned width, unsigned height,
              std::function<void(unsigned, const unsigned char*)> emit);
  // Takes the picture's next row (fromWidth bytes).
  void addRow(const unsigned char* row);

 private:
  // For one axis: the source pixels an output pixel covers and the share each has in it.
  struct Span {
    unsigned first;
    std::vector<double> weights;
  };
  static std::vector<Span> spans(unsigned from, unsigned to);

  unsigned fromWidth_, fromHeight_, width_, height_;
  bool same_;  // nothing to shrink
  std::function<void(unsigned, const unsigned char*)> emit_;
  std::vector<Span> across_, down_;
  std::deque<std::vector<float>> narrow_;  // source rows shrunk across, from narrowFirst_ on
  unsigned narrowFirst_ = 0;
  unsigned nextSource_ = 0;
  unsigned nextRow_ = 0;
  std::vector<double> sums_;
  std::vector<unsigned char> out_;
};

// The picture at width x height through a RowShrinker.
GreyPicture shrinkPicture(const GreyPicture& picture, unsigned width, unsigned height);
