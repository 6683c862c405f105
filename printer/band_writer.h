// A page's print bitmap as GS v 0 raster bands of up to 24 rows: the rows that
// print once the blank ones the job trims are gone, cut to the head's width.
#pragma once

#include <cups/raster.h>

#include "settings/job_context.h"

// The rows of one page that go to the printer, each copy alike.
struct BandedPage {
  const unsigned char* rows;  // the first printed row
  long rowBytes;              // a stored row's length in the print bitmap
  long sentBytes;             // bytes of each row the printer gets
  int count;                  // rows that print
};

// bits: cy rows of lDelta bytes, MSB leftmost, 1 = dot, fill bits 0. The
// caller keeps lDelta within what a band header can carry (kBandMaxRowBytes).
// The dots past the head are cleared in place.
BandedPage bandedPage(const JobContext& job, unsigned char* bits, long lDelta, int cy);

// One copy of the page as bands; with CompactBands, white rows inside it as
// paper feeds and each band only as wide as its rows' last dot. A cancelled
// job stops before its next band, never inside one.
void writeBands(const JobContext& job, const BandedPage& page);

// The page's bands once per copy its header asks for, each copy cut from the
// next when the job cuts after every receipt (CutEach); the page's last copy
// is cut after its page epilogue. Stops at a cancel, between bands. Returns 0.
int SendPageBitmap2Printer(const cups_page_header2_t* header, const JobContext& job, const BandedPage& page);
