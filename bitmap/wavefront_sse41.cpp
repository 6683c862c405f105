// The wavefront loops built for SSE4.1: eight rows' pixels as 16-bit lanes.
// This file alone is compiled for SSE4.1; it runs only where the processor has it.
#include "bitmap/halftone_loops.h"

#if defined(__SSE4_1__)

#include <smmintrin.h>

#include "bitmap/wavefront_loop.h"
#include "bitmap/wavefront_x86.h"

namespace {

struct Sse41 {
  using Vec = __m128i;
  static constexpr int kLanes = 8;

  static Vec zero() { return _mm_setzero_si128(); }
  static Vec set1(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
  static Vec load(const std::int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static Vec loadu(const std::int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(std::int16_t* p, Vec v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
  static Vec add(Vec a, Vec b) { return _mm_add_epi16(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
  static Vec and_(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static Vec max(Vec a, Vec b) { return _mm_max_epi16(a, b); }
  static Vec cmpgt(Vec a, Vec b) { return _mm_cmpgt_epi16(a, b); }
  static Vec mulhi(Vec a, Vec b) { return _mm_mulhi_epi16(a, b); }
  static Vec adds(Vec a, Vec b) { return _mm_adds_epi16(a, b); }
  // b where mask is set, a elsewhere.
  static Vec blend(Vec a, Vec b, Vec mask) { return _mm_blendv_epi8(a, b, mask); }
  template <int N>
  static Vec srai(Vec a) { return _mm_srai_epi16(a, N); }
  template <int N>
  static Vec shiftUp(Vec a) { return _mm_slli_si128(a, 2 * N); }

  // Eight rows fill the top of a 16-row transposition; the bottom half stays 0.
  // The low byte of every lane, lane 0 first.
  static void storeLowBytes(std::uint8_t* p, Vec a) {
    __m128i bytes = _mm_packus_epi16(_mm_and_si128(a, _mm_set1_epi16(0xFF)), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), bytes);
  }

  static void transposeSteps(const std::uint8_t* const* rows, long t, std::int16_t* steps, int bias) {
    __m128i v[16];
    for (int r = 0; r < 16; ++r)
      v[r] = r < kLanes ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + t)) : _mm_setzero_si128();
    transposeBytes16(v);
    for (int c = 0; c < 16; ++c) store(steps + c * kLanes, add(_mm_cvtepu8_epi16(v[c]), set1(bias)));
  }
};

}  // namespace

WavefrontRun sse41Wavefront(const DiffusionKernel& kernel) { return wavefrontFor<Sse41>(kernel); }

#else

WavefrontRun sse41Wavefront(const DiffusionKernel&) { return nullptr; }

#endif
