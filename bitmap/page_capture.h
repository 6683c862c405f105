// A page's held lines become the page image, and the page image the print
// bitmap: the two steps between the rows a page source gives and the bands.
#pragma once

#include <cups/raster.h>

#include "bitmap/cximage.h"
#include "bitmap/page_limits.h"
#include "printer/page_source.h"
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

// The page's lines from its source, only the part of each the head prints
// (the header's width and line length become the held ones): cupsHeight lines;
// lines the source did not deliver are white, and so are those after a
// cancel. Null, with nothing read, when the page can't be held.
unsigned char* GetCupsRawBitmapData(PageSource& source, cups_page_header2_t* header, const JobContext& job);

// Reads the page's lines and drops them, so that the source stands at the
// next page; stops at a cancel.
void SkipPageLines(PageSource& source, const cups_page_header2_t* header, const JobContext& job);

// One page from its source to the printer: its lines read, the page image
// built from them, reduced to 1 bit by the job's method and sent in bands once
// per copy. 0 when bands went out, 1 when nothing was sent; a page that could
// not be held has had its lines read past, so the source stands at the next page.
int PagePrintBitmap(PageSource& source, cups_page_header2_t* header, const JobContext& job);
