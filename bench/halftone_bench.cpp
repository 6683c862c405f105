// Halftoning speed on a long receipt page: 576 x 26208 pixels (72 mm wide,
// the longest page size at 203 dpi) of photo-like grey, per method.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/photo_page.h"
#include "bitmap/cximage.h"
#include "bitmap/halftone.h"

namespace {

constexpr unsigned long kWidth = 576;
constexpr unsigned long kHeight = 26208;

const std::vector<unsigned char>& photoPage() {
  static const std::vector<unsigned char> page = photoGreyPlane(kWidth, kHeight);
  return page;
}

void reportPerPixel(benchmark::State& state) {
  state.counters["ns_per_pixel"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kWidth * kHeight,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Times one reduction of a fresh copy of the page per iteration.
template <typename Reduce>
void timeReduction(benchmark::State& state, const char* label, Reduce reduce) {
  state.SetLabel(label);
  std::vector<unsigned char> page = photoPage();
  for (auto _ : state) {
    state.PauseTiming();
    CxImage image(0);
    image.CreateFromArray(page.data(), kWidth, kHeight, 8, kWidth, false);
    state.ResumeTiming();
    benchmark::DoNotOptimize(reduce(image));
  }
  reportPerPixel(state);
}

void BM_Dither(benchmark::State& state) {
  std::int64_t method = state.range(0);
  timeReduction(state, selectHalftoneMethod(method).name, [method](CxImage& image) { return image.Dither(method); });
}
BENCHMARK(BM_Dither)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Threshold(benchmark::State& state) {
  timeReduction(state, "Threshold 127", [](CxImage& image) { return image.Threshold(127); });
}
BENCHMARK(BM_Threshold)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
