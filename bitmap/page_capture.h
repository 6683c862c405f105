// One page from the raster stream to the printer: the raw page read whole,
// the page image built from it, and the print bitmap extracted and sent in bands.
#pragma once

#include <cups/raster.h>

#include "bitmap/cximage.h"
#include "bitmap/page_limits.h"
#include "settings/job_context.h"

// A page's raw buffer is refused from this size on.
constexpr unsigned long long kMaxRawPageBytes = 1ULL << 31;

// Returns 0 when a print bitmap went to the printer, 1 when nothing was sent.
// Either way the stream is left at the start of the next page header, unless
// the job was cancelled: its page is then neither read further nor printed.
int PagePrintBitmap(cups_raster_t* ras, cups_page_header2_t* header, const JobContext& job);

// The page image reduced to 1 bit by the job's method and sent in bands, once
// per copy the header asks for. Returns 0 when bands went out, 1 when the image
// did not become a print bitmap. The caller keeps and frees the image.
int PrintPageImage(CxImage* image, cups_page_header2_t* header, const JobContext& job);

// cupsHeight lines, each the held part of its line (the rest is read and
// dropped); the header then describes the held lines. Lines the stream did
// not deliver are white, and so are those after a cancel. Null, with a
// message to the spooler, when it can't be allocated.
unsigned char* GetCupsRawBitmapData(cups_raster_t* ras, cups_page_header2_t* header, const HeldLines& held,
                                    const JobContext& job);

// Bytes of the page image a header asks for, at the depth the image stores
// (24 bits for a 32-bit raster); 0 at depths it does not take.
unsigned long long PageImageBytes(const cups_page_header2_t* header);

// Reads the page's lines and drops them, so that the next header read starts
// at the next page; stops at a cancel.
void SkipPageLines(cups_raster_t* ras, const cups_page_header2_t* header, const JobContext& job);

bool CreateCxImage(CxImage* image, cups_page_header2_t* header, unsigned char* raw, const TraceSink& trace);

// The page image for the page's print bitmap, built by taking the raw page
// over (it is freed here, whatever the result): where its lines already have
// the stored-row layout they stay where they are, and 24- and 32-bit lines go
// straight to grey. It prints as CreateCxImage's image does.
bool TakeOverRawPage(CxImage* image, cups_page_header2_t* header, unsigned char* raw, const TraceSink& trace);
