// Which loops run error diffusion: the row-at-a-time loop any processor runs,
// or the wavefront loop that halftones a band of rows in the lanes of a vector.
#pragma once

#include "bitmap/diffusion_kernels.h"
#include "bitmap/image_planes.h"

// Every set gives the same bytes; they differ only in speed.
enum class HalftoneLoops { kRowAtATime, kSse41, kAvx2 };

// The widest set this processor runs.
HalftoneLoops widestHalftoneLoops();

// The set in use: the widest unless TILLPRINT_HALFTONE_LOOPS (read once:
// "row", "sse4.1" or "avx2") names a narrower one, or useHalftoneLoops chose.
HalftoneLoops activeHalftoneLoops();

// Chooses the set for what follows, for tests and benchmarks; false, and no
// change, when this processor can't run it.
bool useHalftoneLoops(HalftoneLoops loops);

const char* halftoneLoopsName(HalftoneLoops loops);

// Halftones whole bands of rows from the top with the wavefront loop and
// returns how many rows it did; the row loop does the rest. 0 when it did none
// (too few rows, or no memory for its band buffers).
using WavefrontRun = unsigned long (*)(const GreyPlane& grey, const BitPlane& out);

// The wavefront loop for a kernel under the active set; null under the row loop.
WavefrontRun activeWavefront(const DiffusionKernel& kernel);

// Each set's wavefront loops, null for a kernel, or a set, this build has none for.
WavefrontRun sse41Wavefront(const DiffusionKernel& kernel);
WavefrontRun avx2Wavefront(const DiffusionKernel& kernel);
