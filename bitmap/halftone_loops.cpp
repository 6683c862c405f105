#include "bitmap/halftone_loops.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

bool runs(HalftoneLoops loops) {
  switch (loops) {
    case HalftoneLoops::kRowAtATime: return true;
#if defined(__x86_64__) || defined(__i386__)
    // Only sets this build compiled loops for count, so an unknown processor
    // or another architecture always ends on the row loop.
    case HalftoneLoops::kSse41: return sse41Wavefront(kBurkes) && __builtin_cpu_supports("sse4.1");
    case HalftoneLoops::kAvx2: return avx2Wavefront(kBurkes) && __builtin_cpu_supports("avx2");
#else
    default: return false;
#endif
  }
  return false;
}

// The environment can narrow the choice but never widen it past what the
// processor runs, so it changes the speed and never the bytes.
HalftoneLoops chosenAtStart() {
  HalftoneLoops widest = widestHalftoneLoops();
  const char* asked = std::getenv("TILLPRINT_HALFTONE_LOOPS");
  if (!asked) return widest;
  for (HalftoneLoops loops : {HalftoneLoops::kRowAtATime, HalftoneLoops::kSse41, HalftoneLoops::kAvx2})
    if (std::strcmp(asked, halftoneLoopsName(loops)) == 0 && runs(loops)) return loops;
  return widest;
}

HalftoneLoops& active() {
  static HalftoneLoops loops = chosenAtStart();
  return loops;
}

}  // namespace

HalftoneLoops widestHalftoneLoops() {
  for (HalftoneLoops loops : {HalftoneLoops::kAvx2, HalftoneLoops::kSse41})
    if (runs(loops)) return loops;
  return HalftoneLoops::kRowAtATime;
}

HalftoneLoops activeHalftoneLoops() { return active(); }

bool useHalftoneLoops(HalftoneLoops loops) {
  if (!runs(loops)) return false;
  active() = loops;
  return true;
}

const char* halftoneLoopsName(HalftoneLoops loops) {
  switch (loops) {
    case HalftoneLoops::kSse41: return "sse4.1";
    case HalftoneLoops::kAvx2: return "avx2";
    default: return "row";
  }
}

WavefrontRun activeWavefront(const DiffusionKernel& kernel) {
  switch (active()) {
    case HalftoneLoops::kSse41: return sse41Wavefront(kernel);
    case HalftoneLoops::kAvx2: return avx2Wavefront(kernel);
    default: return nullptr;
  }
}
