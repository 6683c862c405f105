// One page from the raster stream to the printer: the raw page read whole,
// the page image built from it, and the print bitmap extracted and sent in bands.
#pragma once

#include <cups/raster.h>

#include "bitmap/cximage.h"
#include "driver/settings.h"

// g_bitHelpMask[r] has the r lowest bits set: the r rightmost pixels of a byte.
extern const unsigned char g_bitHelpMask[8];

// A page's raw buffer is refused from this size on.
constexpr unsigned long long kMaxRawPageBytes = 1ULL << 31;

// Returns 0 when a print bitmap went to the printer, 1 when nothing was sent.
// Either way the stream is left at the start of the next page header.
int PagePrintBitmap(cups_raster_t* ras, cups_page_header2_t* header, ST_Print_Setting* settings);

// The page image reduced to 1 bit by the job's method and sent in bands, once
// per copy the header asks for. Returns 0 when bands went out, 1 when the image
// did not become a print bitmap. The caller keeps and frees the image.
int PrintPageImage(CxImage* image, cups_page_header2_t* header, ST_Print_Setting* settings);

// cupsHeight lines of cupsBytesPerLine bytes; lines the stream did not deliver
// are white. Null, with a message to the spooler, when it can't be allocated.
unsigned char* GetCupsRawBitmapData(cups_raster_t* ras, cups_page_header2_t* header);

// Bytes of the page image a header asks for, at the depth the image stores
// (24 bits for a 32-bit raster); 0 at depths it does not take.
unsigned long long PageImageBytes(const cups_page_header2_t* header);

// Reads the page's lines and drops them, so that the next header read starts at the next page.
void SkipPageLines(cups_raster_t* ras, const cups_page_header2_t* header);

bool CreateCxImage(CxImage* image, cups_page_header2_t* header, unsigned char* raw);

// The page image for the page's print bitmap, built by taking the raw page
// over (it is freed here, whatever the result): where its lines already have
// the stored-row layout they stay where they are, and 24- and 32-bit lines go
// straight to grey. It prints as CreateCxImage's image does.
bool TakeOverRawPage(CxImage* image, cups_page_header2_t* header, unsigned char* raw);

// The print bitmap of a 1-bit page image with 2 palette entries: its stored
// rows with the fill bits blank and 1 meaning a dot. Null for any other image.
unsigned char* GetCxImageBinaryData(CxImage* image, long* cjBits, long* lDelta, int* cx, int* cy);

// Makes every bit past dot cx - 1 of each row 1 (white in the page image's sense).
void HandlerDiff2Blank(unsigned char* bits, long lDelta, int cx, int cy);

// Complements the first n bytes: the page image's 0 = black becomes the printer's 1 = dot.
void ReveseBitmap(unsigned char* bits, long n);
