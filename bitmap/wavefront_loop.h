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
#include "bitmap/halftone_loops.h"
#include "bitmap/image_planes.h"

namespace {

// Wider rows would need band buffers far larger than the rows of the page;
// they are left to the row loop.
constexpr unsigned long kWavefrontMaxWidth = 65536;

// trunc(weight * e / divisor) for every error e (-126..128) as a signed
// multiply-high, a shift, and 1 more where e is negative: three instructions in every lane.
struct ShareDivision {
  int multiplier;
  int shift;
};

constexpr ShareDivision shareDivision(int weight, int divisor) {
  for (int shift = 0; shift < 16; ++shift) {
    long long scale = 1LL << (16 + shift);
    long long m = weight * scale / divisor + 1;  // above the exact ratio, so negative multiples round up
    if (m > 0x7FFF) break;
    bool exact = true;
    for (long long e = -126; e <= 128 && exact; ++e) {
      long long product = e * m;
      long long floored = product >= 0 ? product / scale : -((-product + scale - 1) / scale);
      exact = floored + (e < 0) == weight * e / divisor;
    }
    if (exact) return {static_cast<int>(m), shift};
  }
  return {0, -1};
}

// Lanes hold grey g as kGreyBias + g: a saturating addition then clamps a
// sum at 255 by itself, and one maximum clamps it at 0. The low byte is the grey.
constexpr int kGreyBias = 0x7FFF - 255;

// A tap's target, in steps after the pixel that feeds it.
constexpr long stepsAhead(const Tap& tap, long lag) { return tap.dx + tap.dy * lag; }

// The furthest target on the pixel's own row or the next.
constexpr int registerReach(const DiffusionKernel& k, long lag) {
  long w = 0;
  for (std::size_t i = 0; i < k.size(); ++i)
    if (k.taps[i].dy <= 1 && stepsAhead(k.taps[i], lag) > w) w = stepsAhead(k.taps[i], lag);
  return static_cast<int>(w);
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
  // Steps ahead that stay in registers: the targets of this row and the next.
  // Shares further on go through the step buffer.
  static constexpr int kWindow = registerReach(K, kLag);
  static constexpr std::size_t kTaps = K.size();
  static constexpr std::size_t kWeights = weightCount(K);

  static_assert(pointsForward(K) && distinctTargets(K), "each tap feeds a different pixel not yet visited");
  static_assert(kLag >= rightReach(K) - leftReach(K) + 1, "a row must stay a kernel's span behind the one above");
  static_assert(kAhead >= 1 && kBand >= 1, "a same-row tap and a band row at least");

  template <std::size_t Slot>
  static constexpr ShareDivision kDivision = shareDivision(slotWeight(K, Slot), K.divisor);

  static V clampGrey(V v) { return Isa::max(v, Isa::set1(kGreyBias)); }

  // Lanes off the page, and the lanes under the band, spread nothing: their
  // multipliers and sign corrections are 0.
  template <std::size_t Slot>
  static V multiplierOf(V active) {
    static_assert(kDivision<Slot>.shift >= 0, "no exact multiply-high for this weight");
    return Isa::and_(Isa::set1(kDivision<Slot>.multiplier), active);
  }

  template <std::size_t Slot>
  static V shareOf(V error, V multiplier, V negative) {
    return Isa::sub(Isa::template srai<kDivision<Slot>.shift>(Isa::mulhi(error, multiplier)), negative);
  }

  template <std::size_t I>
  static void addTap(V* window, std::int16_t* steps, long t, const V* shares) {
    constexpr Tap tap = K.taps[I];
    constexpr long offset = stepsAhead(tap, kLag);
    V share = Isa::template shiftUp<tap.dy>(shares[weightSlot(K, I)]);
    if constexpr (offset <= kWindow) {
      window[offset] = clampGrey(Isa::adds(window[offset], share));
    } else {
      std::int16_t* target = steps + (t + offset) * kLanes;
      Isa::store(target, clampGrey(Isa::adds(Isa::load(target), share)));
    }
  }

  // One step: every active lane decides its pixel and spreads the error.
  // window[d] holds step t + d, with every share it has had so far.
  template <std::size_t... I, std::size_t... W>
  static void step(V* window, V& acc, std::int16_t* steps, long t, V active, const V* multipliers,
                   std::index_sequence<I...>, std::index_sequence<W...>) {
    V g = window[0];
    V white = Isa::cmpgt(g, Isa::set1(kGreyBias + kDiffusionBlackUpTo));
    V error = Isa::blend(Isa::sub(g, Isa::set1(kGreyBias)), Isa::sub(g, Isa::set1(kGreyBias + 255)), white);
    V negative = Isa::and_(Isa::template srai<15>(error), active);
    acc = Isa::sub(Isa::add(acc, acc), white);  // shift in 1 where white
    const V shares[kWeights] = {shareOf<W>(error, multipliers[W], negative)...};
    (addTap<I>(window, steps, t, shares), ...);
    // The lanes under the band keep what the registers gave them.
    Isa::store(steps + t * kLanes, g);
    for (int d = 0; d < kWindow; ++d) window[d] = window[d + 1];
    // Every share that goes through the buffer to this step is in by now.
    window[kWindow] = Isa::load(steps + (t + 1 + kWindow) * kLanes);
  }

  struct Band {
    std::int16_t* steps;   // steps[t * kLanes + lane]
    std::uint8_t* skewed;  // lane r's row from column kLag * r on, zero elsewhere
    std::uint8_t* bytes;   // bytes[k * kLanes + lane]: the lane's bits of steps 8k .. 8k + 7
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
    return Isa::and_(Isa::loadu(kFrom + 16 - lo), Isa::loadu(kUnder + 16 - hi));
  }

  template <std::size_t... W>
  static void multipliersOf(V active, V* multipliers, std::index_sequence<W...>) {
    ((multipliers[W] = multiplierOf<W>(active)), ...);
  }

  template <bool Ramp>
  static void runSteps(const Band& b, V* window, V& acc, long from, long to) {
    V active = lanesBetween(0, kBand);
    V multipliers[kWeights];
    multipliersOf(active, multipliers, std::make_index_sequence<kWeights>());
    for (long t = from; t < to; ++t) {
      if (Ramp) {
        long lo = t >= b.width ? (t - b.width) / kLag + 1 : 0;
        long hi = t / kLag + 1 < kBand ? t / kLag + 1 : kBand;
        active = lanesBetween(lo, hi);
        multipliersOf(active, multipliers, std::make_index_sequence<kWeights>());
      }
      step(window, acc, b.steps, t, active, multipliers, std::make_index_sequence<kTaps>(),
           std::make_index_sequence<kWeights>());
      if ((t & 7) == 7) Isa::storeLowBytes(b.bytes + (t >> 3) * kLanes, acc);
    }
  }

  static void halftoneBand(const Band& b) {
    V window[kWindow + 1];
    for (int d = 0; d <= kWindow; ++d) window[d] = Isa::load(b.steps + d * kLanes);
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
    // The lanes under the band still hold their last shares in registers.
    for (int d = 0; d <= kWindow; ++d) Isa::store(b.steps + (end + d) * kLanes, window[d]);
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
    b.bytes = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(b.span / 8) * kLanes));
    unsigned long y0 = 0;
    if (b.steps && b.skewed && b.bytes) {
      for (; y0 + kBand <= grey.height; y0 += kBand) {
        loadBand(b, grey, y0);
        halftoneBand(b);
        storeBand(b, grey, out, y0);
      }
    }
    std::free(b.steps);
    std::free(b.skewed);
    std::free(b.bytes);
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
    for (long t = 0; t < b.span; t += 16) Isa::transposeSteps(rows, t, b.steps + t * kLanes, kGreyBias);
  }

  // The band's bits out, and the shares its lanes left under it back to the page.
  static void storeBand(const Band& b, const GreyPlane& grey, const BitPlane& out, unsigned long y0) {
    for (int r = kBand; r < kLanes && y0 + r < grey.height; ++r) {
      std::uint8_t* row = grey.bits + (y0 + r) * grey.stride;
      const std::int16_t* from = b.steps + kLag * r * kLanes + r;
      for (long x = 0; x < b.width; ++x) row[x] = static_cast<std::uint8_t>(from[x * kLanes]);
    }
    // Lane r's pixel x went by on step x + kLag * r, so its byte j is in the
    // bytes of step block j + r. Bits past the row's end are left 0.
    unsigned lastMask = b.width % 8 ? (0xFF00u >> (b.width % 8)) & 0xFF : 0xFF;
    for (int r = 0; r < kBand; ++r) {
      std::uint8_t* row = out.bits + (y0 + r) * out.stride;
      const std::uint8_t* from = b.bytes + r * kLanes + r;
      for (long j = 0; j < b.rowBytes; ++j) row[j] = from[j * kLanes];
      row[b.rowBytes - 1] = static_cast<std::uint8_t>(row[b.rowBytes - 1] & lastMask);
    }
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
