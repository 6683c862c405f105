// A page's held lines become the page image, and the page image the print
// bitmap: the two steps between the rows a page source gives and the bands.
#pragma once

#include <cups/raster.h>

#include "bitmap/cximage.h"
#include "bitmap/page_limits.h"
#include "settings/job_context.h"

// The page image for the page's print bitmap, built by taking the raw page
// over (it is freed here, whatever the result): where its lines already have
// the stored-row layout they stay where they are, and 24- and 32-bit lines go
// straight to grey.
bool TakeOverRawPage(CxImage* image, const cups_page_header2_t* header, unsigned char* raw);

// The page image reduced to 1 bit by the job's method: the print bitmap (the
// caller frees it) with its row length and size, or null when the image did
// not become 1 bit.
struct PrintBitmap {
  unsigned char* bits;
  long rowBytes;
  int width;
  int height;
};
PrintBitmap halftonePage(CxImage* image, const JobContext& job);
