// The size a page may have and the part of it that is held: the one check
// every page passes in the engine's job, whichever front end it came through,
// so a header of a few bytes makes no front end hold or work through more
// than a receipt prints.
#pragma once

#include <cups/raster.h>

#include <string>

// The longest page a receipt needs: the longest roll page the PPDs and the
// app offer, 3276 mm, at 600 dpi, the finest resolution the feed table knows
// (3276 / 25.4 x 600 = 77385.8 rows). The app's models print at 203 dpi at
// most, so a page three times as long as any it is offered still passes.
constexpr unsigned kMaxPageRows = 77386;

// A page's held lines, and the page image built from them, are refused from
// this size on.
constexpr unsigned long long kMaxRawPageBytes = 1ULL << 31;

// The part of each line a page keeps: the columns the head prints (all of
// them when the head's width is not known) and no more line bytes than those
// columns take, at the stored row's length where the line has it. Depths the
// page image does not take keep their lines whole.
struct HeldLines {
  unsigned width;
  unsigned bytesPerLine;
};

HeldLines heldLines(const cups_page_header2_t& header, int headDots);

// Bytes of the page image a header asks for, at the depth the image stores
// (24 bits for a 32-bit raster); 0 at depths it does not take.
unsigned long long PageImageBytes(const cups_page_header2_t* header);

// Why a page with rows and line bytes cannot be printed, as a sentence
// without its full stop (the filter's ERROR: lines have none); empty when it
// can. Every product is 64-bit: libcups checks a line's length with 32-bit
// ones, which wrap.
std::string pageProblem(const cups_page_header2_t& header);
