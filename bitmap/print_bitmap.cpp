/*
 * Copies a 1-bit page image into a buffer of its own, whitens the fill bits there and then
 * complements everything, so the image itself keeps its bits.
 */
#include "bitmap/print_bitmap.h"

#include <cstring>

#include "bitmap/page_memory.h"

const unsigned char g_bitHelpMask[8] = {0x00, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F};

namespace {

// White in the 1-bit page image.
constexpr unsigned char kWhiteByte = 0xFF;

}  // namespace

void HandlerDiff2Blank(unsigned char* bits, long lDelta, int cx, int cy) {
  // With lDelta 4 and cx 10 the fill is 22 bits: two whole bytes, then 6 bits set by mask 0x3F in
  // byte 1, which keeps pixels 8 and 9.
  long fill = 8 * lDelta - cx;
  if (fill <= 0) return;
  long wholeBytes = fill / 8;
  long bitsLeft = fill % 8;
  for (long k = 0; k < cy; ++k) {
    unsigned char* end = bits + (k + 1) * lDelta;
    if (wholeBytes > 0) std::memset(end - wholeBytes, kWhiteByte, static_cast<size_t>(wholeBytes));
    if (bitsLeft > 0) end[-wholeBytes - 1] |= g_bitHelpMask[bitsLeft];
  }
}

void ReveseBitmap(unsigned char* bits, long n) {
  for (long i = 0; i < n; ++i) bits[i] = static_cast<unsigned char>(~bits[i]);
}

unsigned char* GetCxImageBinaryData(CxImage* image, long* cjBits, long* lDelta, int* cx, int* cy) {
  if (image->GetBpp() != 1 || image->GetNumColors() != 2) return nullptr;
  *cx = static_cast<int>(image->GetWidth());
  *cy = static_cast<int>(image->GetHeight());
  *lDelta = static_cast<long>(image->GetEffWidth());
  *cjBits = *lDelta * *cy;
  unsigned char* bits = static_cast<unsigned char*>(mallocPageBuffer(static_cast<size_t>(*cjBits)));
  if (!bits) return nullptr;
  std::memcpy(bits, image->GetBits(0), static_cast<size_t>(*cjBits));
  // Has to come before the complement, which turns these 1 fill bits into 0, no dot.
  HandlerDiff2Blank(bits, *lDelta, *cx, *cy);
  ReveseBitmap(bits, *cjBits);
  // The caller owns the buffer and releases it with free().
  return bits;
}
