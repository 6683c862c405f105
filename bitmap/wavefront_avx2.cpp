// The wavefront loops built for AVX2: sixteen rows' pixels as 16-bit lanes.
// This file alone is compiled for AVX2; it runs only where the processor has it.
#include "bitmap/halftone_loops.h"

#if defined(__AVX2__)

#include <immintrin.h>

#include "bitmap/wavefront_loop.h"
#include "bitmap/wavefront_x86.h"

namespace {

struct Avx2 {
  using Vec = __m256i;
  static constexpr int kLanes = 16;

  static Vec zero() { return _mm256_setzero_si256(); }
  static Vec set1(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  static Vec load(const std::int16_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
  static Vec loadu(const std::int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(std::int16_t* p, Vec v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
  static Vec add(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
  static Vec and_(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static Vec max(Vec a, Vec b) { return _mm256_max_epi16(a, b); }
  static Vec cmpgt(Vec a, Vec b) { return _mm256_cmpgt_epi16(a, b); }
  static Vec mulhi(Vec a, Vec b) { return _mm256_mulhi_epi16(a, b); }
  static Vec adds(Vec a, Vec b) { return _mm256_adds_epi16(a, b); }
  // b where mask is set, a elsewhere.
  static Vec blend(Vec a, Vec b, Vec mask) { return _mm256_blendv_epi8(a, b, mask); }
  template <int N>
  static Vec srai(Vec a) { return _mm256_srai_epi16(a, N); }

  // Lane i moves to lane i + N; the bottom N lanes become 0. The byte shift
  // works per 128-bit half, so the low half's top lanes are brought in beside it.
  template <int N>
  static Vec shiftUp(Vec a) {
    Vec lowUp = _mm256_permute2x128_si256(a, a, 0x08);  // [0, low half]
    return _mm256_alignr_epi8(a, lowUp, 16 - 2 * N);
  }

  // The low byte of every lane, lane 0 first.
  static void storeLowBytes(std::uint8_t* p, Vec a) {
    Vec low = _mm256_and_si256(a, _mm256_set1_epi16(0xFF));
    __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
  }

  static void transposeSteps(const std::uint8_t* const* rows, long t, std::int16_t* steps, int bias) {
    __m128i v[16];
    for (int r = 0; r < 16; ++r) v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + t));
    transposeBytes16(v);
    for (int c = 0; c < 16; ++c) store(steps + c * kLanes, add(_mm256_cvtepu8_epi16(v[c]), set1(bias)));
  }
};

}  // namespace

WavefrontRun avx2Wavefront(const DiffusionKernel& kernel) { return wavefrontFor<Avx2>(kernel); }

#else

WavefrontRun avx2Wavefront(const DiffusionKernel&) { return nullptr; }

#endif
