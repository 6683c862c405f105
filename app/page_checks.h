// The checks a page header passes before the raster callbacks take a byte of
// it, and the size a picture prints at; plain arithmetic, no PAPPL.
#pragma once

#include <cups/raster.h>

#include "bitmap/page_limits.h"

// PAPPL's own limit for a picture's width and height, taken for pages too:
// no receipt printer's head comes near it.
constexpr unsigned kMaxPictureDots = 16384;

// Why a page header cannot be printed, or null when it can. libcups and PAPPL
// check the line length with 32-bit products, which wrap (a width of
// 0x20000048 at 8 bits "needs" 72 bytes): here every product is 64-bit, the
// line length must be the one the width and depth make, and the page must
// fit in `maxBytes`. No page is longer than kMaxPageRows, the engine's limit.
const char* rasterPageProblem(const cups_page_header2_t& header, unsigned long long maxBytes);

struct PictureSize {
  unsigned width;
  unsigned height;
};

// A picture's pixels are the printer's dots: as wide as `printable` or
// narrower it prints as it is; wider, it shrinks to `printable` with its
// proportions kept (at least one row). Never enlarged, turned or cropped.
PictureSize printedSize(unsigned width, unsigned height, unsigned printable);

// Shrinks a picture's 8-bit grey rows, fed top to bottom, to `to` by
// averaging the pixels each dot covers; at the same size rows pass unchanged.
class PictureShrinker {
 public:
  PictureShrinker(PictureSize from, PictureSize to);
  // Takes the next source row (from.width bytes); true when it completed the
  // next printed row, written to `out` (to.width bytes).
  bool addRow(const unsigned char* row, unsigned char* out);

 private:
  PictureSize from_;
  PictureSize to_;
  unsigned nextRow_ = 0;  // source row addRow takes next
  unsigned outRow_ = 0;   // printed row being summed
  unsigned rowsSummed_ = 0;
  unsigned long long* sums_ = nullptr;
  unsigned* firstColumn_ = nullptr;  // source column each dot starts at, to.width + 1 of them

 public:
  ~PictureShrinker();
  PictureShrinker(const PictureShrinker&) = delete;
  PictureShrinker& operator=(const PictureShrinker&) = delete;
};
