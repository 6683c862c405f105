// The halftoning methods that reduce 8-bit grey to 1 bit: error-diffusion
// kernels and ordered-dither matrices as one table of constant data, and the loops that run them.
#pragma once

#include <cstddef>
#include <cstdint>

// An 8-bit grey image that is also the error store of error diffusion.
struct GreyPlane {
  std::uint8_t* bits;
  unsigned long stride;  // bytes per stored row
  unsigned long width;
  unsigned long height;
};

// A 1-bit image of the same size: MSB leftmost, 1 = white, 0 = black.
struct BitPlane {
  std::uint8_t* bits;
  unsigned long stride;
};

// One share of an error-diffusion kernel: weight / divisor of the error goes
// to the pixel dx columns right and dy rows down.
struct Tap {
  int dx;
  int dy;
  int weight;
};

constexpr std::size_t kMaxTaps = 12;

struct DiffusionKernel {
  int divisor;
  Tap taps[kMaxTaps];  // the used taps come first; the rest have weight 0

  constexpr std::size_t size() const {
    std::size_t n = 0;
    while (n < kMaxTaps && taps[n].weight != 0) ++n;
    return n;
  }
};

// An ordered dither on a 4x4 matrix indexed [y mod 4][x mod 4]. The grey is
// first mapped to 0..levels (levels 0: left as it is); the pixel is white
// where the mapped grey is above the matrix entry.
struct OrderedDither {
  std::uint8_t matrix[4][4];
  int levels;
};

// One row of the method table: exactly one of kernel and ordered is set, and
// run is the loop specialised for it.
struct HalftoneMethod {
  const char* name;
  const DiffusionKernel* kernel;
  const OrderedDither* ordered;
  void (*run)(const GreyPlane& grey, const BitPlane& out);
};

constexpr int kHalftoneMethodCount = 8;
extern const HalftoneMethod kHalftoneMethods[kHalftoneMethodCount];

// Method numbers 0..7 select their row; every other number selects
// Floyd-Steinberg, like 0.
const HalftoneMethod& selectHalftoneMethod(std::int64_t method);

// Error diffusion turns a grey of 128 or less black.
constexpr int kDiffusionBlackUpTo = 128;

// White (1) where the grey is above level, black (0) elsewhere; the fill bits
// of the output rows are left as they are.
void thresholdToBits(const GreyPlane& grey, const BitPlane& out, std::uint8_t level);
