/*
 * Hands out raster pages row by row; nextPage has to come first, as it sets the row length by
 * which readRow keeps the stream in step.
 */
#include "printer/raster_page_source.h"

#include <utility>

namespace {

// Bytes of a row are passed over through a buffer of this size, whatever its length.
constexpr unsigned kSkipChunk = 64 * 1024;

}  // namespace

RasterPageSource::RasterPageSource(cups_raster_t* raster, std::function<bool()> canceled)
    : raster_(raster), canceled_(std::move(canceled)) {}

bool RasterPageSource::nextPage(cups_page_header2_t* header) {
  if (!raster_ || !cupsRasterReadHeader2(raster_, header)) return false;
  bytesPerLine_ = header->cupsBytesPerLine;
  return true;
}

bool RasterPageSource::readRow(unsigned char* row, unsigned keep) {
  if (keep > bytesPerLine_) keep = bytesPerLine_;
  if (keep > 0 && cupsRasterReadPixels(raster_, row, keep) == 0) return false;
  // The unkept tail is read as well, or the next row would start inside this one.
  return keep == bytesPerLine_ || skipBytes(bytesPerLine_ - keep);
}

bool RasterPageSource::skipBytes(unsigned bytes) {
  unsigned char chunk[kSkipChunk];
  for (unsigned left = bytes; left > 0;) {
    // 150000 bytes go as 65536, 65536 and 18928.
    unsigned n = left < kSkipChunk ? left : kSkipChunk;
    if ((canceled_ && canceled_()) || cupsRasterReadPixels(raster_, chunk, n) == 0) return false;
    left -= n;
  }
  return true;
}
