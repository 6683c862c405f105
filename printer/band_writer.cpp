#include "printer/band_writer.h"

#include <algorithm>
#include <cstdio>

#include "printer/commands.h"
#include "printer/framing.h"

namespace {

// BlankSpace 2 drops the blank rows above the first printed row too.
constexpr std::int32_t kTrimBothEnds = 2;

// Rows left once the blank rows at the page end are dropped.
int printableRows(const unsigned char* bits, long rowBytes, int rows) {
  const unsigned char* end = bits + rowBytes * rows;
  const unsigned char* p = end;
  // Walking back from the last byte, the first non-zero byte ends the trim.
  while (p > bits && p[-1] == 0) --p;
  long lastInked = (p - bits + rowBytes - 1) / rowBytes;  // rows up to the one holding it
  return static_cast<int>(lastInked);
}

// Blank rows above the first row that holds a dot; all of them on a blank page.
int blankRowsAtTop(const unsigned char* bits, long rowBytes, int rows) {
  const unsigned char* end = bits + rowBytes * rows;
  const unsigned char* p = bits;
  while (p < end && *p == 0) ++p;
  return static_cast<int>((p - bits) / rowBytes);
}

// Bytes of each row that go to the printer: the whole stored row, or as many
// as the head has dots when the model gives a narrower head. The dots of the
// last byte past the head are cleared so a head that ends inside a byte gets
// no stray dots.
long sentRowBytes(const ST_Print_Setting& settings, unsigned char* bits, long rowBytes, int rows) {
  if (settings.headDots <= 0 || rowBytes * 8 <= settings.headDots) return rowBytes;
  long headBytes = (settings.headDots + 7) / 8;
  int spare = static_cast<int>(headBytes * 8 - settings.headDots);
  if (spare > 0) {
    unsigned char keep = static_cast<unsigned char>(0xFF << spare);
    for (int y = 0; y < rows; ++y) bits[y * rowBytes + headBytes - 1] &= keep;
  }
  return headBytes;
}

// ESC J n: a feed costs its three bytes.
constexpr long kFeedCommandBytes = 3;

// Bytes of a row up to its last dot; 0 for a white row.
long inkedBytes(const unsigned char* row, long bytes) {
  while (bytes > 0 && row[bytes - 1] == 0) --bytes;
  return bytes;
}

// CompactBands: a run of white rows goes out as paper feed where its rows
// would cost more than the feed and the band header after it, and each band's
// rows end at the last dot any of them has. Rows are dots, as ESC J counts
// them, and rows stay at the left edge, so the paper shows every dot where
// the full bands would put it.
void writeCompactBands(const JobContext& job, const BandedPage& page) {
  auto rowAt = [&](int y) { return page.rows + static_cast<long>(y) * page.rowBytes; };
  auto whiteRun = [&](int y) {
    int end = y;
    while (end < page.count && inkedBytes(rowAt(end), page.sentBytes) == 0) ++end;
    return end - y;
  };
  // The white rows from `y` on cost more than a feed and the band header
  // after it: only as many rows as that takes are looked at.
  const long saved = kFeedCommandBytes + static_cast<long>(kBandHeaderSize);
  const int feedRows = page.sentBytes > 0 ? static_cast<int>(saved / page.sentBytes) + 1 : page.count + 1;
  auto worthFeeding = [&](int y) {
    int end = y;
    while (end < page.count && end - y < feedRows && inkedBytes(rowAt(end), page.sentBytes) == 0) ++end;
    return end - y >= feedRows;
  };
  unsigned char bandHeader[kBandHeaderSize] = {0};
  int y = 0;
  // Cancelling stops before the next band or feed, never inside one.
  while (y < page.count && !job.isCanceled()) {
    if (worthFeeding(y)) {
      int white = whiteRun(y);
      feedPaper(job.out, white);
      y += white;
      continue;
    }
    int rows = 0;
    long width = 1;  // a band holds at least one byte a row
    while (rows < kBandRows && y + rows < page.count) {
      long inked = inkedBytes(rowAt(y + rows), page.sentBytes);
      if (inked == 0 && rows > 0 && worthFeeding(y + rows)) break;
      width = std::max(width, inked);
      ++rows;
    }
    composeBandHeader(bandHeader, width);
    setBandRows(bandHeader, rows);
    std::fwrite(bandHeader, 1, sizeof bandHeader, job.out);
    for (int i = 0; i < rows; ++i) std::fwrite(rowAt(y + i), 1, static_cast<size_t>(width), job.out);
    y += rows;
  }
}

}  // namespace

BandedPage bandedPage(const JobContext& job, unsigned char* bits, long lDelta, int cy) {
  const ST_Print_Setting& settings = job.settings;
  int rows = cy;
  if (settings.blankSpace != 0) {
    rows = printableRows(bits, lDelta, cy);
    char line[128];
    std::snprintf(line, sizeof line, "%d rows print, %d blank rows at the page end are left out", rows, cy - rows);
    Dbg_WriteStr(job.trace, line);
  }
  if (settings.blankSpace == kTrimBothEnds) {
    int top = blankRowsAtTop(bits, lDelta, rows);
    bits += static_cast<long>(top) * lDelta;
    rows -= top;
  }
  long sent = sentRowBytes(settings, bits, lDelta, rows);
  return {bits, lDelta, sent, rows};
}

void writeBands(const JobContext& job, const BandedPage& page) {
  if (job.settings.compactBands == 1) {
    writeCompactBands(job, page);
    return;
  }
  std::FILE* out = job.out;
  unsigned char bandHeader[kBandHeaderSize] = {0};
  composeBandHeader(bandHeader, page.sentBytes);
  const size_t fullBandBytes = static_cast<size_t>(page.rowBytes) * kBandRows;
  const unsigned char* row = page.rows;
  int left = page.count;
  // Cancelling stops before the next band, never inside one.
  while (left > 0 && !job.isCanceled()) {
    int bandRows = left >= kBandRows ? kBandRows : left;
    setBandRows(bandHeader, bandRows);
    std::fwrite(bandHeader, 1, sizeof bandHeader, out);
    size_t bandBytes = bandRows == kBandRows ? fullBandBytes : static_cast<size_t>(page.rowBytes) * bandRows;
    if (page.sentBytes == page.rowBytes) {
      std::fwrite(row, 1, bandBytes, out);
    } else {
      for (int y = 0; y < bandRows; ++y) {
        std::fwrite(row + y * page.rowBytes, 1, static_cast<size_t>(page.sentBytes), out);
      }
    }
    row += bandBytes;
    left -= bandRows;
  }
}

int SendPageBitmap2Printer(const cups_page_header2_t* header, const JobContext& job, const BandedPage& page) {
  for (unsigned copy = 1; copy <= header->NumCopies && !job.isCanceled(); ++copy) {
    writeBands(job, page);
    std::fflush(job.out);
    if (job.settings.cutEach == 1 && copy < header->NumCopies && !job.isCanceled()) cutReceipt(job);
  }
  return 0;
}
