// The print bitmap taken from a 1-bit page image: its stored rows with the
// fill bits blank and the page image's 0 = black turned into the printer's 1 = dot.
#pragma once

#include "bitmap/cximage.h"

// g_bitHelpMask[r] has the r lowest bits set: the r rightmost pixels of a byte.
extern const unsigned char g_bitHelpMask[8];

// The print bitmap of a 1-bit page image with 2 palette entries: its stored
// rows with the fill bits blank and 1 meaning a dot. Null for any other image.
unsigned char* GetCxImageBinaryData(CxImage* image, long* cjBits, long* lDelta, int* cx, int* cy);

// Makes every bit past dot cx - 1 of each row 1 (white in the page image's sense).
void HandlerDiff2Blank(unsigned char* bits, long lDelta, int cx, int cy);

// Complements the first n bytes: the page image's 0 = black becomes the printer's 1 = dot.
void ReveseBitmap(unsigned char* bits, long n);
