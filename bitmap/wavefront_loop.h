// Error diffusion of a band of rows at once, for any vector instruction set:
// each row runs in a lane of its own, eight pixels behind the row above.
// Included only by the source file of each instruction set. Everything here
// has internal linkage, so code built for one set is never linked in for another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "bitmap/diffusion_kernels.h"
#include "bitmap/halftone.h"
#include "bitmap/halftone_loops.h"

namespace {

// Wider rows would need band buffers far larger than the rows of the page;
// they are left to the row loop.
constexpr unsigned long kWavefrontMaxWidth = 65536;

// trunc(weight * a / divisor) for a in 0..128 (the error's size) as
// (a * multiplier) >> (16 + shift): a multiply-high and a shift in every lane.
struct ShareDivision {
  unsigned multiplier;
  int shift;
};

constexpr ShareDivision shareDivision(int weight, int divisor) {
  for (int shift = 0; shift < 16; ++shift) {
    unsigned long long scale = 1ULL << (16 + shift);
    unsigned long long m = (static_cast<unsigned long long>(weight) * scale + divisor - 1) / divisor;
    if (m > 0xFFFF) break;
    bool exact = true;
    for (unsigned long long a = 0; a <= 128 && exact; ++a)
      exact = (a * m) / scale == a * static_cast<unsigned long long>(weight) / divisor;
    if (exact) return {static_cast<unsigned>(m), shift};
  }
  return {0, -1};
}

// The rows of a band run as a wavefront: at step t lane r holds pixel
// (t - kLag * r, y0 + r). The band's pixels sit skewed that way in a step
// buffer, one vector per step, so every share is one vector addition: a share
// dx columns right and dy rows down lands dx + kLag * dy steps later, dy lanes
// up. With the lag at least the kernel's span, every pixel takes its shares
// in the order the row loop adds them, and is read only after its last one,
// so the bytes are those of the row loop. The lanes under the band's rows
// take the shares that leave it, and go back to the page for the next band.
template <class Isa, const DiffusionKernel& K>
struct Wavefront {
  using V = typename Isa::Vec;
  static constexpr int kLanes = Isa::kLanes;
  // A whole byte, so that every lane starts and ends its output bytes on the same step.
  static constexpr long kLag = 8;
  static constexpr int kBelow = rowsBelow(K);
  static constexpr int kBand = kLanes - kBelow;
  static constexpr int kAhead = reachInRow(K);
  static constexpr std::size_t kTaps = K.size();
  static constexpr std::size_t kWeights = weightCount(K);

  static_assert(pointsForward(K) && distinctTargets(K), "each tap feeds a different pixel not yet visited");
  static_assert(kLag >= rightReach(K) - leftReach(K) + 1, "a row must stay a kernel's span behind the one above");
  static_assert(kAhead >= 1 && kBand >= 1, "a same-row tap and a band row at least");

  template <std::size_t Slot>
  static constexpr ShareDivision kDivision = shareDivision(slotWeight(K, Slot), K.divisor);

  static V clampGrey(V v) { return Isa::min(Isa::max(v, Isa::zero()), Isa::set1(255)); }

  template <std::size_t Slot>
  static V shareOf(V size, V error) {
    static_assert(kDivision<Slot>.shift >= 0, "no exact multiply-high for this weight");
    V q = Isa::template srli<kDivision<Slot>.shift>(Isa::mulhiu(size, Isa::set1(static_cast<int>(kDivision<Slot>.multiplier))));
    return Isa::sign(q, error);
  }

  template <std::size_t I>
  static void addTap(V* window, std::int16_t* steps, long t, const V* shares) {
    constexpr Tap tap = K.taps[I];
    constexpr std::size_t slot = weightSlot(K, I);
    if constexpr (tap.dy == 0) {
      window[tap.dx] = clampGrey(Isa::add(window[tap.dx], shares[slot]));
    } else {
      std::int16_t* target = steps + (t + tap.dx + tap.dy * kLag) * kLanes;
      Isa::store(target, clampGrey(Isa::add(Isa::load(target), Isa::template shiftUp<tap.dy>(shares[slot]))));
    }
  }

  // One step: every active lane decides its pixel and spreads the error.
  // window[d] holds step t + d, with every share it has had so far.
  template <std::size_t... I, std::size_t... W>
  static void step(V* window, V& acc, std::int16_t* steps, long t, V active, std::index_sequence<I...>,
                   std::index_sequence<W...>) {
    V g = window[0];
    V white = Isa::cmpgt(g, Isa::set1(kDiffusionBlackUpTo));
    V error = Isa::and_(Isa::sub(g, Isa::and_(white, Isa::set1(255))), active);
    acc = Isa::sub(Isa::add(acc, acc), white);  // shift in 1 where white
    V size = Isa::abs(error);
    const V shares[kWeights] = {shareOf<W>(size, error)...};
    (addTap<I>(window, steps, t, shares), ...);
    for (int d = 0; d < kAhead; ++d) window[d] = window[d + 1];
    // Every share from the rows above is in by now: the lag keeps them ahead.
    window[kAhead] = Isa::load(steps + (t + 1 + kAhead) * kLanes);
  }

  struct Band {
    std::int16_t* steps;  // steps[t * kLanes + lane]
    std::uint8_t* skewed;  // lane r's row from column kLag * r on, zero elsewhere
    std::uint8_t* bits;    // kBand rows of rowBytes
    long span;             // steps in either buffer
    long width;
    long rowBytes;
  };

  // Lanes lo..hi-1 at ramp steps, where the band's rows start and end.
  static V lanesBetween(long lo, long hi) {
    static constexpr std::int16_t kFrom[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                       -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    static constexpr std::int16_t kUnder[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    static_assert(kLanes <= 16, "the lane tables hold 16 lanes");
    const std::int16_t* from = kFrom + 16 - kLanes;
    const std::int16_t* under = kUnder + 16 - kLanes;
    return Isa::and_(Isa::loadu(from + kLanes - lo), Isa::loadu(under + kLanes - hi));
  }

  // The low byte of each band lane's bits: pixels 8j .. 8j + 7 of its row.
  static void flush(const Band& b, V acc, long t) {
    alignas(64) std::int16_t lanes[kLanes];
    Isa::store(lanes, acc);
    long last = b.rowBytes - 1;
    unsigned lastMask = b.width % 8 ? (0xFF00u >> (b.width % 8)) & 0xFF : 0xFF;
    for (int r = 0; r < kBand; ++r) {
      long j = (t >> 3) - r;
      if (j < 0 || j > last) continue;
      unsigned byte = static_cast<unsigned>(lanes[r]) & 0xFF;
      b.bits[r * b.rowBytes + j] = static_cast<std::uint8_t>(j == last ? byte & lastMask : byte);
    }
  }

  template <bool Ramp>
  static void runSteps(const Band& b, V* window, V& acc, long from, long to) {
    V all = lanesBetween(0, kBand);
    for (long t = from; t < to; ++t) {
      V active = all;
      if (Ramp) {
        long lo = t >= b.width ? (t - b.width) / kLag + 1 : 0;
        long hi = t / kLag + 1 < kBand ? t / kLag + 1 : kBand;
        active = lanesBetween(lo, hi);
      }
      step(window, acc, b.steps, t, active, std::make_index_sequence<kTaps>(),
           std::make_index_sequence<kWeights>());
      if ((t & 7) == 7) flush(b, acc, t);
    }
  }

  static void halftoneBand(const Band& b) {
    V window[kAhead + 1];
    for (int d = 0; d <= kAhead; ++d) window[d] = Isa::load(b.steps + d * kLanes);
    V acc = Isa::zero();
    long end = (b.width + 7) / 8 * 8 + kLag * (kBand - 1);
    // All band lanes hold pixels between the last row's start and the first row's end.
    long steadyFrom = kLag * (kBand - 1);
    long steadyTo = b.width;
    if (steadyFrom < steadyTo) {
      runSteps<true>(b, window, acc, 0, steadyFrom);
      runSteps<false>(b, window, acc, steadyFrom, steadyTo);
      runSteps<true>(b, window, acc, steadyTo, end);
    } else {
      runSteps<true>(b, window, acc, 0, end);
    }
  }

  static unsigned long run(const GreyPlane& grey, const BitPlane& out) {
    if (grey.height < static_cast<unsigned long>(kBand) || grey.width > kWavefrontMaxWidth) return 0;
    Band b;
    b.width = static_cast<long>(grey.width);
    b.rowBytes = (b.width + 7) / 8;
    // Room for the last lane's last pixel, every share past it, and whole blocks of 16 steps.
    b.span = ((b.width + 7) / 8 * 8 + kLag * kLanes + 16 + 15) / 16 * 16;
    std::size_t stepBytes = static_cast<std::size_t>(b.span) * kLanes * sizeof(std::int16_t);
    b.steps = static_cast<std::int16_t*>(std::aligned_alloc(64, (stepBytes + 63) / 64 * 64));
    b.skewed = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>(b.span), kLanes));
    b.bits = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(b.rowBytes) * kBand));
    unsigned long y0 = 0;
    if (b.steps && b.skewed && b.bits) {
      for (; y0 + kBand <= grey.height; y0 += kBand) {
        loadBand(b, grey, y0);
        halftoneBand(b);
        storeBand(b, grey, out, y0);
      }
    }
    std::free(b.steps);
    std::free(b.skewed);
    std::free(b.bits);
    return y0;
  }

  // The band's rows and the rows under it into the step buffer.
  static void loadBand(const Band& b, const GreyPlane& grey, unsigned long y0) {
    const std::uint8_t* rows[kLanes];
    for (int r = 0; r < kLanes; ++r) {
      std::uint8_t* lane = b.skewed + r * b.span;
      if (y0 + r < grey.height) {
        std::memcpy(lane + kLag * r, grey.bits + (y0 + r) * grey.stride, grey.width);
      } else {
        std::memset(lane, 0, static_cast<std::size_t>(b.span));  // under the page: nothing
      }
      rows[r] = lane;
    }
    for (long t = 0; t < b.span; t += 16) Isa::transposeSteps(rows, t, b.steps + t * kLanes);
  }

  // The band's bits out, and the shares its lanes left under it back to the page.
  static void storeBand(const Band& b, const GreyPlane& grey, const BitPlane& out, unsigned long y0) {
    for (int r = kBand; r < kLanes && y0 + r < grey.height; ++r) {
      std::uint8_t* row = grey.bits + (y0 + r) * grey.stride;
      const std::int16_t* from = b.steps + kLag * r * kLanes + r;
      for (long x = 0; x < b.width; ++x) row[x] = static_cast<std::uint8_t>(from[x * kLanes]);
    }
    for (int r = 0; r < kBand; ++r)
      std::memcpy(out.bits + (y0 + r) * out.stride, b.bits + r * b.rowBytes, static_cast<std::size_t>(b.rowBytes));
  }
};

template <class Isa, const DiffusionKernel&... Kernels>
WavefrontRun wavefrontAmong(const DiffusionKernel& kernel) {
  WavefrontRun run = nullptr;
  static_cast<void>(((&kernel == &Kernels ? (run = &Wavefront<Isa, Kernels>::run, true) : false) || ...));
  return run;
}

// The wavefront loop of a kernel under one instruction set.
template <class Isa>
WavefrontRun wavefrontFor(const DiffusionKernel& kernel) {
  return wavefrontAmong<Isa, kFloydSteinberg, kBurkes, kStucki, kJarvisJudiceNinke, kSierra, kStevensonArce>(kernel);
}

}  // namespace
