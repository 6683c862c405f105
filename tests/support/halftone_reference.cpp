/*
 * Computes the expected black and white dots for a grey picture in three ways: error diffusion
 * driven by a kernel table, ordered comparison against a 4x4 matrix, and a fixed threshold. The
 * method number picks the kernel or the matrix rule. Diffusion works on its own copy of the greys,
 * because each pixel changes those still to be visited.
 */
#include "tests/support/halftone_reference.h"

namespace testsupport {

namespace {

// A kernel as its table reads: the current pixel's row first, the pixel
// itself at column `origin`, 0 where nothing goes.
struct Kernel {
  // In each table the weights add up to this number, as 7 + 3 + 5 + 1 = 16 does for the first.
  int divisor;
  int origin;
  GreyRows rows;
};

const Kernel kFloydSteinberg = {16, 1, {{0, 0, 7}, {3, 5, 1}}};
const Kernel kBurkes = {32, 2, {{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}}};
const Kernel kStucki = {42, 2, {{0, 0, 0, 8, 4}, {2, 4, 8, 4, 2}, {1, 2, 4, 2, 1}}};
const Kernel kJarvisJudiceNinke = {48, 2, {{0, 0, 0, 7, 5}, {3, 5, 7, 5, 3}, {1, 3, 5, 3, 1}}};
const Kernel kSierra = {32, 2, {{0, 0, 0, 5, 3}, {2, 4, 5, 4, 2}, {0, 2, 3, 2, 0}}};
const Kernel kStevensonArce = {200, 3,
                               {{0, 0, 0, 0, 0, 32, 0},
                                {12, 0, 26, 0, 30, 0, 16},
                                {0, 12, 0, 26, 0, 12, 0},
                                {5, 0, 12, 0, 12, 0, 5}}};

const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

std::vector<std::string> diffuse(GreyRows g, const Kernel& k) {
  int height = static_cast<int>(g.size());
  int width = height ? static_cast<int>(g[0].size()) : 0;
  std::vector<std::string> out(height, std::string(width, '.'));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int v = g[y][x];
      int e;
      // Grey 128 turns black and passes on 128; grey 129 turns white and passes on -126.
      if (v <= 128) {
        out[y][x] = '#';
        e = v;
      } else {
        e = v - 255;
      }
      for (size_t dy = 0; dy < k.rows.size(); ++dy) {
        for (size_t col = 0; col < k.rows[dy].size(); ++col) {
          int w = k.rows[dy][col];
          int tx = x + static_cast<int>(col) - k.origin;
          int ty = y + static_cast<int>(dy);
          // Shares that fall outside the picture are dropped, not given to other neighbours.
          if (w == 0 || tx < 0 || tx >= width || ty >= height) continue;
          // Division truncates toward zero share by share: an error of 100 over 16 gives 43, 18,
          // 31 and 6, so 2 is lost.
          int s = w * e / k.divisor;
          int sum = g[ty][tx] + s;
          // Clamping after each share, not once at the end, makes the result depend on the order
          // in which shares arrive.
          g[ty][tx] = sum < 0 ? 0 : (sum > 255 ? 255 : sum);
        }
      }
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> referenceHalftone(GreyRows grey, std::int64_t method) {
  switch (method) {
    case 1:
    case 7: {
      std::vector<std::string> out;
      for (size_t y = 0; y < grey.size(); ++y) {
        std::string row;
        for (size_t x = 0; x < grey[y].size(); ++x) {
          int g = grey[y][x];
          // Method 7 swaps the matrix indices and scales the cell instead of the grey. At a cell
          // of 0, grey 10 is black under method 1 (160 / 255 is 0) but white under method 7 (10 >
          // 0).
          bool white = method == 1 ? 16 * g / 255 > kBayer[y % 4][x % 4] : g > 16 * kBayer[x % 4][y % 4];
          row += white ? '.' : '#';
        }
        out.push_back(row);
      }
      return out;
    }
    case 2: return diffuse(grey, kBurkes);
    case 3: return diffuse(grey, kStucki);
    case 4: return diffuse(grey, kJarvisJudiceNinke);
    case 5: return diffuse(grey, kSierra);
    case 6: return diffuse(grey, kStevensonArce);
    default: return diffuse(grey, kFloydSteinberg);
  }
}

std::vector<std::string> referenceThreshold(const GreyRows& grey) {
  std::vector<std::string> out;
  for (const auto& row : grey) {
    std::string line;
    // The cut-off is one lower than in diffusion: grey 128 is white here.
    for (int g : row) line += g <= 127 ? '#' : '.';
    out.push_back(line);
  }
  return out;
}

}  // namespace testsupport
