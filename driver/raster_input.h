// Buffered input under libcups's raster reader: libcups asks for one raster
// line at a time, and a read(2) per line would cost a system call per line.
#pragma once

#include <cups/raster.h>

#include <cstddef>

// Enough for dozens of the widest lines per system call, and no more than a
// pipe holds, so a read from the spooler's pipe never waits for a fuller buffer.
constexpr std::size_t kRasterInputBlock = 64 * 1024;

struct RasterInput {
  int fd = 0;
  std::size_t begin = 0;  // next byte to hand out
  std::size_t end = 0;    // one past the last byte read
  unsigned char block[kRasterInputBlock];
};

// The read stream over fd through input, which must outlive the stream; null
// when libcups refuses it. Bytes reach libcups in the order read from fd.
cups_raster_t* openBufferedRaster(RasterInput* input, int fd);
