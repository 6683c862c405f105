// Halftoning speed on a long receipt page: 576 x 26208 pixels (72 mm wide,
// the longest page size at 203 dpi) of photo-like grey, per method.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "bitmap/cximage.h"
#include "bitmap/halftone.h"

namespace {

constexpr unsigned long kWidth = 576;
constexpr unsigned long kHeight = 26208;

// Smooth shading with edges and grain, like a photo on a receipt.
const std::vector<unsigned char>& photoPage() {
  static const std::vector<unsigned char> page = [] {
    std::vector<unsigned char> p(kWidth * kHeight);
    std::mt19937 rng(1);
    std::normal_distribution<double> grain(0.0, 12.0);
    for (unsigned long y = 0; y < kHeight; ++y)
      for (unsigned long x = 0; x < kWidth; ++x) {
        double v = 128 + 90 * std::sin(x / 41.0) * std::cos(y / 67.0) + 30 * std::sin((x + y) / 13.0);
        if ((x / 96 + y / 160) % 5 == 0) v = v * 0.3;  // darker blocks with hard edges
        v += grain(rng);
        p[y * kWidth + x] = static_cast<unsigned char>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    return p;
  }();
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
