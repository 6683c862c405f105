// The error-diffusion kernels as constant data, and their shape worked out at
// compile time, shared by every loop that runs them.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Error diffusion turns a grey of 128 or less black.
constexpr int kDiffusionBlackUpTo = 128;

inline constexpr DiffusionKernel kFloydSteinberg = {16, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}};

inline constexpr DiffusionKernel kBurkes = {
    32, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}};

inline constexpr DiffusionKernel kStucki = {
    42, {{1, 0, 8}, {2, 0, 4},
         {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
         {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}}};

inline constexpr DiffusionKernel kJarvisJudiceNinke = {
    48, {{1, 0, 7}, {2, 0, 5},
         {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
         {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}}};

inline constexpr DiffusionKernel kSierra = {
    32, {{1, 0, 5}, {2, 0, 3},
         {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
         {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}}};

inline constexpr DiffusionKernel kStevensonArce = {
    200, {{2, 0, 32},
          {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16},
          {-2, 2, 12}, {0, 2, 26}, {2, 2, 12},
          {-3, 3, 5}, {-1, 3, 12}, {1, 3, 12}, {3, 3, 5}}};

// ---- Kernel shape ---------------------------------------------------------------
// Only ever evaluated at compile time: the loops built for wider instruction
// sets use them too, and must not share out-of-line code with the others.

constexpr bool pointsForward(const DiffusionKernel& k) {
  for (std::size_t i = 0; i < k.size(); ++i) {
    const Tap& t = k.taps[i];
    if (t.dy < 0 || (t.dy == 0 && t.dx <= 0)) return false;
  }
  return k.size() > 0;
}

constexpr int rowsBelow(const DiffusionKernel& k) {
  int r = 0;
  for (std::size_t i = 0; i < k.size(); ++i) r = k.taps[i].dy > r ? k.taps[i].dy : r;
  return r;
}

constexpr int leftReach(const DiffusionKernel& k) {
  int m = 0;
  for (std::size_t i = 0; i < k.size(); ++i) m = k.taps[i].dx < m ? k.taps[i].dx : m;
  return m;
}

constexpr int rightReach(const DiffusionKernel& k) {
  int m = 0;
  for (std::size_t i = 0; i < k.size(); ++i) m = k.taps[i].dx > m ? k.taps[i].dx : m;
  return m;
}

// The furthest tap on the pixel's own row.
constexpr int reachInRow(const DiffusionKernel& k) {
  int m = 0;
  for (std::size_t i = 0; i < k.size(); ++i)
    if (k.taps[i].dy == 0 && k.taps[i].dx > m) m = k.taps[i].dx;
  return m;
}

constexpr bool distinctTargets(const DiffusionKernel& k) {
  for (std::size_t i = 0; i < k.size(); ++i)
    for (std::size_t j = i + 1; j < k.size(); ++j)
      if (k.taps[i].dx == k.taps[j].dx && k.taps[i].dy == k.taps[j].dy) return false;
  return true;
}

// Each distinct weight of a kernel gets a slot; taps with equal weights share it.
constexpr std::size_t weightSlot(const DiffusionKernel& k, std::size_t tap) {
  std::size_t slot = 0;
  for (std::size_t i = 0; i < tap; ++i) {
    bool seen = false;
    for (std::size_t j = 0; j < i; ++j) seen = seen || k.taps[j].weight == k.taps[i].weight;
    if (!seen) ++slot;
  }
  for (std::size_t j = 0; j < tap; ++j)
    if (k.taps[j].weight == k.taps[tap].weight) return weightSlot(k, j);
  return slot;
}

constexpr std::size_t weightCount(const DiffusionKernel& k) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < k.size(); ++i) n = weightSlot(k, i) + 1 > n ? weightSlot(k, i) + 1 : n;
  return n;
}

// The weight that slot stands for.
constexpr int slotWeight(const DiffusionKernel& k, std::size_t slot) {
  for (std::size_t i = 0; i < k.size(); ++i)
    if (weightSlot(k, i) == slot) return k.taps[i].weight;
  return 0;
}

constexpr int errorOf(int grey) { return grey <= kDiffusionBlackUpTo ? grey : grey - 255; }
