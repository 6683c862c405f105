// What the x86 wavefront loops share: sixteen steps of sixteen skewed rows
// turned into one vector of lanes per step. Internal linkage, like the loops.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace {

// Byte c of vector r becomes byte r of vector c. Each round interleaves
// vectors i and i + 8, which rotates the four bits of the vector number and
// the four of the byte number by one place; four rounds swap them.
inline void transposeBytes16(__m128i v[16]) {
  for (int round = 0; round < 4; ++round) {
    __m128i next[16];
    for (int i = 0; i < 8; ++i) {
      next[2 * i] = _mm_unpacklo_epi8(v[i], v[i + 8]);
      next[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + 8]);
    }
    for (int i = 0; i < 16; ++i) v[i] = next[i];
  }
}

}  // namespace
