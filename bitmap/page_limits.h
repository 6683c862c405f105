// The size a page may have and the part of it that is held, shared by the
// filter's raster input and the app's page checks, so a header of a few bytes
// makes neither front end hold or work through more than a receipt prints.
#pragma once

#include <cups/raster.h>

// The longest page a receipt needs: the longest roll page the PPDs and the
// app offer, 3276 mm, at 600 dpi, the finest resolution the feed table knows
// (3276 / 25.4 x 600 = 77385.8 rows). The app's models print at 203 dpi at
// most, so a page three times as long as any it is offered still passes.
constexpr unsigned kMaxPageRows = 77386;

// The part of each line a page keeps: the columns the head prints (all of
// them when the head's width is not known) and no more line bytes than those
// columns take, at the stored row's length where the line has it. Depths the
// page image does not take keep their lines whole.
struct HeldLines {
  unsigned width;
  unsigned bytesPerLine;
};

HeldLines heldLines(const cups_page_header2_t& header, int headDots);
