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
  static Vec min(Vec a, Vec b) { return _mm256_min_epi16(a, b); }
  static Vec max(Vec a, Vec b) { return _mm256_max_epi16(a, b); }
  static Vec cmpgt(Vec a, Vec b) { return _mm256_cmpgt_epi16(a, b); }
  static Vec abs(Vec a) { return _mm256_abs_epi16(a); }
  static Vec mulhiu(Vec a, Vec b) { return _mm256_mulhi_epu16(a, b); }
  static Vec sign(Vec a, Vec b) { return _mm256_sign_epi16(a, b); }
  template <int N>
  static Vec srli(Vec a) { return _mm256_srli_epi16(a, N); }

  // Lane i moves to lane i + N; the bottom N lanes become 0. The byte shift
  // works per 128-bit half, so the low half's top lanes are brought in beside it.
  template <int N>
  static Vec shiftUp(Vec a) {
    Vec lowUp = _mm256_permute2x128_si256(a, a, 0x08);  // [0, low half]
    return _mm256_alignr_epi8(a, lowUp, 16 - 2 * N);
  }

  static void transposeSteps(const std::uint8_t* const* rows, long t, std::int16_t* steps) {
    __m128i v[16];
    for (int r = 0; r < 16; ++r) v[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + t));
    transposeBytes16(v);
    for (int c = 0; c < 16; ++c) store(steps + c * kLanes, _mm256_cvtepu8_epi16(v[c]));
  }
};

}  // namespace

WavefrontRun avx2Wavefront(const DiffusionKernel& kernel) { return wavefrontFor<Avx2>(kernel); }

#else

WavefrontRun avx2Wavefront(const DiffusionKernel&) { return nullptr; }

#endif
