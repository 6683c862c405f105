#include "bitmap/halftone.h"

#include <algorithm>
#include <utility>

#include "bitmap/cximage.h"

namespace {

// ---- The methods as data ------------------------------------------------------

constexpr DiffusionKernel kFloydSteinberg = {16, {{1, 0, 7}, {-1, 1, 3}, {0, 1, 5}, {1, 1, 1}}};

constexpr DiffusionKernel kBurkes = {
    32, {{1, 0, 8}, {2, 0, 4}, {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2}}};

constexpr DiffusionKernel kStucki = {
    42, {{1, 0, 8}, {2, 0, 4},
         {-2, 1, 2}, {-1, 1, 4}, {0, 1, 8}, {1, 1, 4}, {2, 1, 2},
         {-2, 2, 1}, {-1, 2, 2}, {0, 2, 4}, {1, 2, 2}, {2, 2, 1}}};

constexpr DiffusionKernel kJarvisJudiceNinke = {
    48, {{1, 0, 7}, {2, 0, 5},
         {-2, 1, 3}, {-1, 1, 5}, {0, 1, 7}, {1, 1, 5}, {2, 1, 3},
         {-2, 2, 1}, {-1, 2, 3}, {0, 2, 5}, {1, 2, 3}, {2, 2, 1}}};

constexpr DiffusionKernel kSierra = {
    32, {{1, 0, 5}, {2, 0, 3},
         {-2, 1, 2}, {-1, 1, 4}, {0, 1, 5}, {1, 1, 4}, {2, 1, 2},
         {-1, 2, 2}, {0, 2, 3}, {1, 2, 2}}};

constexpr DiffusionKernel kStevensonArce = {
    200, {{2, 0, 32},
          {-3, 1, 12}, {-1, 1, 26}, {1, 1, 30}, {3, 1, 16},
          {-2, 2, 12}, {0, 2, 26}, {2, 2, 12},
          {-3, 3, 5}, {-1, 3, 12}, {1, 3, 12}, {3, 3, 5}}};

// 4x4 Bayer index matrix; the grey is scaled to 0..16 before comparing.
constexpr OrderedDither kBayer4 = {{{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}}, 16};

// Its transpose times 16, compared with the grey as it is.
constexpr OrderedDither kBayer4Transposed = {
    {{0, 192, 48, 240}, {128, 64, 176, 112}, {32, 224, 16, 208}, {160, 96, 144, 80}}, 0};

// ---- Kernel shape, derived at compile time --------------------------------------

constexpr bool pointsForward(const DiffusionKernel& k) {
  for (std::size_t i = 0; i < k.size(); ++i) {
    const Tap& t = k.taps[i];
    if (t.dy < 0 || (t.dy == 0 && t.dx <= 0)) return false;
  }
  return k.size() > 0;
}

constexpr int rowsBelow(const DiffusionKernel& k) {
  int r = 0;
  for (std::size_t i = 0; i < k.size(); ++i) r = std::max(r, k.taps[i].dy);
  return r;
}

constexpr int leftReach(const DiffusionKernel& k) {
  int m = 0;
  for (std::size_t i = 0; i < k.size(); ++i) m = std::min(m, k.taps[i].dx);
  return m;
}

constexpr int rightReach(const DiffusionKernel& k) {
  int m = 0;
  for (std::size_t i = 0; i < k.size(); ++i) m = std::max(m, k.taps[i].dx);
  return m;
}

constexpr bool distinctTargets(const DiffusionKernel& k) {
  for (std::size_t i = 0; i < k.size(); ++i)
    for (std::size_t j = i + 1; j < k.size(); ++j)
      if (k.taps[i].dx == k.taps[j].dx && k.taps[i].dy == k.taps[j].dy) return false;
  return true;
}

// ---- Error diffusion ------------------------------------------------------------
//
// The rules: rows top to bottom, each left to right; a grey of 128 or less is
// black with error g, above is white with error g - 255; every share is
// weight * error / divisor truncated toward zero, added to a pixel not yet
// visited and clamped to 0..255 at once; shares off the image are dropped.
//
// The loop keeps a window of pending values in locals: for each row the
// kernel reaches, the pixels from leftReach to rightReach around x. A pixel
// enters the window once (loaded when it first comes into reach), takes its
// shares in the same order as the rules add them, and is stored once when it
// leaves reach. Only the window's two ends touch memory, so the edge columns
// are the only place that needs bounds checks, and the rows past the bottom
// are handled by running with fewer rows.

template <const DiffusionKernel& K>
struct Diffusion {
  static_assert(pointsForward(K), "a tap must point to a pixel not yet visited");
  static_assert(distinctTargets(K), "each tap must feed a different pixel");

  static constexpr int kRows = rowsBelow(K);
  static constexpr int kLeft = leftReach(K);    // <= 0
  static constexpr int kRight = rightReach(K);  // > 0
  static constexpr int kSpan = kRight - kLeft + 1;
  static constexpr std::size_t kTaps = K.size();

  struct Window {
    int v[kRows + 1][kSpan];  // v[r][dx - kLeft] is pixel (x + dx, y + r)
  };

  static inline int clampGrey(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

  template <int Rows, std::size_t I>
  static inline void addShare(Window& w, int e) {
    constexpr Tap t = K.taps[I];
    if constexpr (t.dy <= Rows) {
      int& target = w.v[t.dy][t.dx - kLeft];
      target = clampGrey(target + t.weight * e / K.divisor);
    }
  }

  template <int Rows, std::size_t... I>
  static inline void spread(Window& w, int e, std::index_sequence<I...>) {
    (addShare<Rows, I>(w, e), ...);
  }

  // Processes pixel x; CheckLeft / CheckRight guard the window's ends near the edges.
  template <int Rows, bool CheckLeft, bool CheckRight>
  static inline void step(Window& w, std::uint8_t* const* rows, long x, long width, unsigned& acc) {
    int g = w.v[0][-kLeft];
    int white = g > kDiffusionBlackUpTo;
    int e = white ? g - 255 : g;
    acc = (acc << 1) | static_cast<unsigned>(white);
    spread<Rows>(w, e, std::make_index_sequence<kTaps>());

    // Column x + kLeft has had its last share: store it.
    long done = x + kLeft;
    if (!CheckLeft || done >= 0) {
      for (int r = 1; r <= Rows; ++r) rows[r][done] = static_cast<std::uint8_t>(w.v[r][0]);
    }
    // Slide the window one column and bring in column x + 1 + kRight.
    for (int i = -kLeft; i + 1 < kSpan; ++i) w.v[0][i] = w.v[0][i + 1];
    for (int r = 1; r <= Rows; ++r)
      for (int i = 0; i + 1 < kSpan; ++i) w.v[r][i] = w.v[r][i + 1];
    long next = x + 1 + kRight;
    bool inside = !CheckRight || next < width;
    for (int r = 0; r <= Rows; ++r) w.v[r][kSpan - 1] = inside ? rows[r][next] : 0;
  }

  // One row with Rows rows below it inside the image.
  template <int Rows>
  static void row(std::uint8_t* const* rows, std::uint8_t* out, long width) {
    Window w;
    for (int r = 0; r <= Rows; ++r)
      for (int i = 0; i < kSpan; ++i) {
        long col = i + kLeft;
        w.v[r][i] = col >= 0 && col < width ? rows[r][col] : 0;
      }

    unsigned acc = 0;
    auto flush = [&](long x) {
      if ((x & 7) == 7) out[x >> 3] = static_cast<std::uint8_t>(acc);
    };
    long leftEnd = std::min<long>(-kLeft, width);
    long rightStart = std::max<long>(width - 1 - kRight, leftEnd);
    long x = 0;
    for (; x < leftEnd; ++x) { step<Rows, true, true>(w, rows, x, width, acc); flush(x); }
    for (; x < rightStart; ++x) { step<Rows, false, false>(w, rows, x, width, acc); flush(x); }
    for (; x < width; ++x) { step<Rows, false, true>(w, rows, x, width, acc); flush(x); }
    if (width & 7) out[width >> 3] = static_cast<std::uint8_t>(acc << (8 - (width & 7)));

    // Columns still in the window after the last pixel have had all their shares.
    for (int r = 1; r <= Rows; ++r)
      for (long col = std::max<long>(width + kLeft, 0); col < width; ++col)
        rows[r][col] = static_cast<std::uint8_t>(w.v[r][col - width - kLeft]);
  }

  template <std::size_t... R>
  static void rowWithin(int rowsBelowInside, std::uint8_t* const* rows, std::uint8_t* out, long width,
                        std::index_sequence<R...>) {
    using RowFn = void (*)(std::uint8_t* const*, std::uint8_t*, long);
    static constexpr RowFn kByRows[] = {&row<static_cast<int>(R)>...};
    kByRows[rowsBelowInside](rows, out, width);
  }

  static void run(const GreyPlane& grey, const BitPlane& out) {
    long width = static_cast<long>(grey.width);
    long height = static_cast<long>(grey.height);
    for (long y = 0; y < height; ++y) {
      int inside = static_cast<int>(std::min<long>(kRows, height - 1 - y));
      std::uint8_t* rows[kRows + 1];
      for (int r = 0; r <= kRows; ++r) rows[r] = grey.bits + (y + std::min(r, inside)) * grey.stride;
      rowWithin(inside, rows, out.bits + y * out.stride, width, std::make_index_sequence<kRows + 1>());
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

bool CxImage::Dither(std::int64_t method) {
  if (!pixels_) return false;
  if (bpp_ == 1) return true;
  // A failed grey reduction leaves no grey levels to halftone: refuse the page
  // rather than halftone colour bytes into a black slab.
  if (!GrayScale() || bpp_ != 8) return false;

  CxImage result(type_);
  if (!createLike(result, 1)) return false;
  // The planes go with the pixels; this image's own are released by Transfer
  // right after, so they move rather than copy.
  result.alpha_ = std::move(alpha_);
  result.selection_ = std::move(selection_);

  selectHalftoneMethod(method).run(GreyPlane{pixels_.get(), effWidth_, width_, height_},
                                   BitPlane{result.pixels_.get(), result.effWidth_});
  result.SetPaletteColor(0, 0, 0, 0, 0);
  result.SetPaletteColor(1, 255, 255, 255, 0);
  Transfer(result);
  return true;
}
