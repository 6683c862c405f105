/*
 * Sums sine waves, dims every fifth 96 x 160 block and adds seeded noise, drawn in row order.
 */
#include "bench/photo_page.h"

#include <cmath>
#include <random>

std::vector<std::uint8_t> photoGreyPlane(unsigned long width, unsigned long height, unsigned seed) {
  std::vector<std::uint8_t> p(width * height);
  std::mt19937 rng(seed);
  std::normal_distribution<double> grain(0.0, 12.0);
  for (unsigned long y = 0; y < height; ++y)
    for (unsigned long x = 0; x < width; ++x) {
      double v = 128 + 90 * std::sin(x / 41.0) * std::cos(y / 67.0) + 30 * std::sin((x + y) / 13.0);
      if ((x / 96 + y / 160) % 5 == 0) v = v * 0.3;  // darker blocks with hard edges
      v += grain(rng);
      // The waves alone reach 248, so grain can pass 255; converting an out-of-range double to a
      // byte is undefined, hence the clamp.
      p[y * width + x] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
  return p;
}
