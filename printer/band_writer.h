// Sends a page's print bitmap to the printer as GS v 0 raster bands of up to
// 24 rows, once per copy, without the blank rows at the page end when the job asks.
#pragma once

#include <cups/raster.h>

#include "settings/job_context.h"

// bits: cy rows of lDelta bytes, MSB leftmost, 1 = dot, fill bits 0. The
// caller keeps lDelta within what a band header can carry (kBandMaxRowBytes).
// A cancelled job stops before its next band, never inside one. Always returns 0.
int SendPageBitmap2Printer(cups_page_header2_s* header, const JobContext& job,
                           unsigned char* bits, long* cjBits, long* lDelta, int* cx, int* cy);
