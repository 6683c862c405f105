#include "bitmap/halftone.h"

#include <algorithm>
#include <utility>

#include "bitmap/halftone_loops.h"

namespace {

// ---- The ordered methods as data ----------------------------------------------

// 4x4 Bayer index matrix; the grey is scaled to 0..16 before comparing.
constexpr OrderedDither kBayer4 = {{{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}, 16};

// Its transpose times 16, compared with the grey as it is.
constexpr OrderedDither kBayer4Transposed = {
    {{0, 192, 48, 240}, {128, 64, 176, 112}, {32, 224, 16, 208}, {160, 96, 144, 80}}, 0};

// The share weight * e / divisor, truncated toward zero, for the error e of
// every grey level: the loop looks its shares up by the pixel's grey, which
// keeps the division and the black/white choice off the chain from one pixel to the next.
template <std::size_t Weights>
struct ShareTable {
  std::int16_t share[Weights][256];
};

template <std::size_t Weights>
constexpr ShareTable<Weights> sharesOf(const DiffusionKernel& k) {
  ShareTable<Weights> t{};
  for (std::size_t i = 0; i < k.size(); ++i)
    for (int g = 0; g < 256; ++g)
      t.share[weightSlot(k, i)][g] = static_cast<std::int16_t>(k.taps[i].weight * errorOf(g) / k.divisor);
  return t;
}

// ---- Error diffusion ------------------------------------------------------------
//
// The rules: rows top to bottom, each left to right; a grey of 128 or less is
// black with error g, above is white with error g - 255; every share is
// weight * error / divisor truncated toward zero, added to a pixel not yet
// visited and clamped to 0..255 at once; shares off the image are dropped.
//
// The loop keeps the pixels within the kernel's reach in locals: for each row
// it reaches, the columns from x + kLeft to x + kRight. A pixel is loaded once
// when it comes into reach, takes its shares in the same order as the rules
// add them, and is stored once when it leaves reach, so only those two ends
// touch memory and need bounds checks near the edges. Column c always sits in
// slot c mod kSpan, and the column that leaves frees the slot of the one that
// enters; with the loop unrolled over one turn of the slots every slot number
// is a constant and the window stays in registers without being shifted.
// The rows below the image are handled by running with fewer rows.

template <const DiffusionKernel& K>
struct Diffusion {
  static_assert(pointsForward(K), "a tap must point to a pixel not yet visited");
  static_assert(distinctTargets(K), "each tap must feed a different pixel");

  static constexpr int kRows = rowsBelow(K);
  static constexpr int kLeft = leftReach(K);    // <= 0
  static constexpr int kRight = rightReach(K);  // > 0
  static constexpr int kSpan = kRight - kLeft + 1;
  static constexpr std::size_t kTaps = K.size();
  static constexpr std::size_t kWeights = weightCount(K);
  static constexpr ShareTable<kWeights> kShares = sharesOf<kWeights>(K);

  static constexpr int slotOf(long column) { return static_cast<int>(((column % kSpan) + kSpan) % kSpan); }

  struct Window {
    int v[kRows + 1][kSpan];  // v[r][slotOf(c)]: pixel (c, y + r)
  };

  struct Rows {
    std::uint8_t* at[kRows + 1];
  };

  // Out-of-range sums are rare on real pages, so the common path is one
  // predictable compare.
  static inline int clampGrey(int v) {
    if (__builtin_expect(static_cast<unsigned>(v) > 255u, 0)) v = v < 0 ? 0 : 255;
    return v;
  }

  template <int Below, int Phase, std::size_t I>
  static inline void addShare(Window& w, const int* shares) {
    constexpr Tap t = K.taps[I];
    if constexpr (t.dy <= Below) {
      int& target = w.v[t.dy][slotOf(Phase + t.dx)];
      target = clampGrey(target + shares[weightSlot(K, I)]);
    }
  }

  template <int Below, int Phase, std::size_t... I>
  static inline void spread(Window& w, int g, std::index_sequence<I...>) {
    int shares[kWeights];
    for (std::size_t k = 0; k < kWeights; ++k) shares[k] = kShares.share[k][g];
    (addShare<Below, Phase, I>(w, shares), ...);
  }

  // Pixel x, where x mod kSpan is Phase; Checked guards the window's ends near the edges.
  template <int Below, int Phase, bool Checked>
  static inline void step(Window& w, const Rows& rows, long x, long width, unsigned& acc, std::uint8_t* out) {
    int g = w.v[0][Phase];
    acc = (acc << 1) | static_cast<unsigned>(g > kDiffusionBlackUpTo);
    if ((x & 7) == 7) out[x >> 3] = static_cast<std::uint8_t>(acc);
    spread<Below, Phase>(w, g, std::make_index_sequence<kTaps>());

    // Column x + kLeft has had its last share; column x + 1 + kRight takes its slot.
    constexpr int slot = slotOf(Phase + kLeft);
    long done = x + kLeft;
    if (!Checked || done >= 0) {
      for (int r = 1; r <= Below; ++r) rows.at[r][done] = static_cast<std::uint8_t>(w.v[r][slot]);
    }
    long next = x + 1 + kRight;
    bool inside = !Checked || next < width;
    for (int r = 0; r <= Below; ++r) w.v[r][slot] = inside ? rows.at[r][next] : 0;
  }

  // kSpan pixels from x, x a multiple of kSpan; the checked turn stops at the row end.
  template <int Below, bool Checked, int... Phase>
  static inline void turn(Window& w, const Rows& rows, long x, long width, unsigned& acc, std::uint8_t* out,
                          std::integer_sequence<int, Phase...>) {
    static_cast<void>(
        ((Checked && x + Phase >= width ? false
                                        : (step<Below, Phase, Checked>(w, rows, x + Phase, width, acc, out), true)) &&
         ...));
  }

  // One row with Below rows beneath it inside the image.
  template <int Below>
  static void row(const Rows& rowsIn, std::uint8_t* out, long width) {
    const Rows rows = rowsIn;  // a local copy: pixel stores could otherwise alias the pointers
    Window w;
    for (int r = 0; r <= Below; ++r)
      for (long col = kLeft; col <= kRight; ++col)
        w.v[r][slotOf(col)] = col >= 0 && col < width ? rows.at[r][col] : 0;

    unsigned acc = 0;
    constexpr auto phases = std::make_integer_sequence<int, kSpan>();
    // Turns that keep the whole window inside the row need no checks.
    long firstFree = (-kLeft + kSpan - 1) / kSpan * kSpan;
    for (long x = 0; x < width; x += kSpan) {
      if (x >= firstFree && x + kSpan + kRight < width) {
        turn<Below, false>(w, rows, x, width, acc, out, phases);
      } else {
        turn<Below, true>(w, rows, x, width, acc, out, phases);
      }
    }
    if (width & 7) out[width >> 3] = static_cast<std::uint8_t>(acc << (8 - (width & 7)));

    // Columns still in reach after the last pixel have had all their shares.
    for (long col = std::max<long>(width + kLeft, 0); col < width; ++col) storeColumn<Below>(w, rows, col);
  }

  template <int Below>
  static void storeColumn(const Window& w, const Rows& rows, long col) {
    // A constant slot per case keeps the window out of memory in the row loop.
    storeSlot<Below>(w, rows, col, std::make_integer_sequence<int, kSpan>());
  }

  template <int Below, int... Slot>
  static void storeSlot(const Window& w, const Rows& rows, long col, std::integer_sequence<int, Slot...>) {
    int slot = slotOf(col);
    ((slot == Slot ? storeRows<Below, Slot>(w, rows, col) : void()), ...);
  }

  template <int Below, int Slot>
  static void storeRows(const Window& w, const Rows& rows, long col) {
    for (int r = 1; r <= Below; ++r) rows.at[r][col] = static_cast<std::uint8_t>(w.v[r][Slot]);
  }

  template <int... Below>
  static void rowWithin(int below, const Rows& rows, std::uint8_t* out, long width,
                        std::integer_sequence<int, Below...>) {
    using RowFn = void (*)(const Rows&, std::uint8_t*, long);
    static constexpr RowFn kByRows[] = {&row<Below>...};
    kByRows[below](rows, out, width);
  }

  // Whole bands of rows go to the wavefront loop where there is one; the row
  // loop takes the rows under the last band, or the whole page.
  static void run(const GreyPlane& grey, const BitPlane& out) {
    unsigned long done = 0;
    if (WavefrontRun wavefront = activeWavefront(K)) done = wavefront(grey, out);
    long width = static_cast<long>(grey.width);
    long height = static_cast<long>(grey.height);
    for (long y = static_cast<long>(done); y < height; ++y) {
      int below = static_cast<int>(std::min<long>(kRows, height - 1 - y));
      Rows rows;
      for (int r = 0; r <= kRows; ++r) rows.at[r] = grey.bits + (y + std::min(r, below)) * grey.stride;
      rowWithin(below, rows, out.bits + y * out.stride, width, std::make_integer_sequence<int, kRows + 1>());
    }
  }
};

// ---- Ordered dither and threshold -------------------------------------------------

constexpr int mappedGrey(const OrderedDither& d, int g) { return d.levels ? d.levels * g / 255 : g; }

// The largest grey that stays black against a matrix entry, so that the loop
// compares raw greys for every mapping.
constexpr std::uint8_t blackUpTo(const OrderedDither& d, int entry) {
  int last = 0;
  for (int g = 0; g < 256; ++g)
    if (mappedGrey(d, g) <= entry) last = g;
  return static_cast<std::uint8_t>(last);
}

struct ThresholdMatrix {
  std::uint8_t t[4][4];
};

constexpr ThresholdMatrix thresholdsOf(const OrderedDither& d) {
  ThresholdMatrix m{};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) m.t[y][x] = blackUpTo(d, d.matrix[y][x]);
  return m;
}

// White where the grey is above the threshold of its position.
void packAbove(const GreyPlane& grey, const BitPlane& out, const ThresholdMatrix& m) {
  unsigned long whole = grey.width & ~7UL;
  for (unsigned long y = 0; y < grey.height; ++y) {
    const std::uint8_t* g = grey.bits + y * grey.stride;
    std::uint8_t* o = out.bits + y * out.stride;
    const std::uint8_t* t = m.t[y & 3];
    for (unsigned long x = 0; x < whole; x += 8) {
      unsigned byte = 0;
      for (int i = 0; i < 8; ++i) byte = (byte << 1) | (g[x + i] > t[i & 3]);
      o[x >> 3] = static_cast<std::uint8_t>(byte);
    }
    if (whole < grey.width) {
      unsigned byte = 0;
      for (unsigned long x = whole; x < whole + 8; ++x)
        byte = (byte << 1) | (x < grey.width && g[x] > t[x & 3]);
      o[whole >> 3] = static_cast<std::uint8_t>(byte);
    }
  }
}

template <const OrderedDither& D>
struct Ordered {
  static constexpr ThresholdMatrix kThresholds = thresholdsOf(D);
  static void run(const GreyPlane& grey, const BitPlane& out) { packAbove(grey, out, kThresholds); }
};

template <const DiffusionKernel& K>
constexpr HalftoneMethod diffusion(const char* name) {
  return {name, &K, nullptr, &Diffusion<K>::run};
}

template <const OrderedDither& D>
constexpr HalftoneMethod ordered(const char* name) {
  return {name, nullptr, &D, &Ordered<D>::run};
}

}  // namespace

const HalftoneMethod kHalftoneMethods[kHalftoneMethodCount] = {
    diffusion<kFloydSteinberg>("Floyd-Steinberg"),
    ordered<kBayer4>("Bayer 4x4"),
    diffusion<kBurkes>("Burkes"),
    diffusion<kStucki>("Stucki"),
    diffusion<kJarvisJudiceNinke>("Jarvis-Judice-Ninke"),
    diffusion<kSierra>("Sierra"),
    diffusion<kStevensonArce>("Stevenson-Arce"),
    ordered<kBayer4Transposed>("Bayer 4x4 transposed"),
};

const HalftoneMethod& selectHalftoneMethod(std::int64_t method) {
  return kHalftoneMethods[method >= 0 && method < kHalftoneMethodCount ? method : 0];
}

void thresholdToBits(const GreyPlane& grey, const BitPlane& out, std::uint8_t level) {
  ThresholdMatrix m{};
  for (auto& r : m.t)
    for (auto& t : r) t = level;
  packAbove(grey, out, m);
}
