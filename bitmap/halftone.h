// The halftoning methods that reduce 8-bit grey to 1 bit: error-diffusion
// kernels and ordered-dither matrices as one table of constant data, and the loops that run them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/diffusion_kernels.h"
#include "bitmap/image_planes.h"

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

// White (1) where the grey is above level, black (0) elsewhere; the fill bits
// of the output rows are left as they are.
void thresholdToBits(const GreyPlane& grey, const BitPlane& out, std::uint8_t level);
