#include "printer/band_writer.h"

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

}  // namespace

int SendPageBitmap2Printer(cups_page_header2_s* header, const JobContext& job,
                           unsigned char* bits, long* /*cjBits*/, long* lDelta, int* /*cx*/, int* cy) {
  const ST_Print_Setting* settings = &job.settings;
  int rows = *cy;
  if (settings->blankSpace != 0) {
    rows = printableRows(bits, *lDelta, *cy);
    char line[512] = {0};
    std::snprintf(line, sizeof line, "printLineCount=%d,pageEndBlankLines=%d", rows, *cy - rows);
    Dbg_WriteStr(job.trace, line);
  }
  if (settings->blankSpace == kTrimBothEnds) {
    int top = blankRowsAtTop(bits, *lDelta, rows);
    bits += static_cast<long>(top) * *lDelta;
    rows -= top;
  }

  std::FILE* out = job.out;
  long sent = sentRowBytes(*settings, bits, *lDelta, rows);
  unsigned char bandHeader[kBandHeaderSize] = {0};
  composeBandHeader(bandHeader, sent);
  size_t fullBandBytes = static_cast<size_t>(*lDelta) * kBandRows;
  for (unsigned copy = 1; copy <= header->NumCopies && !job.isCanceled(); ++copy) {
    const unsigned char* row = bits;
    int left = rows;
    // Cancelling stops before the next band, never inside one.
    while (left > 0 && !job.isCanceled()) {
      int bandRows = left >= kBandRows ? kBandRows : left;
      setBandRows(bandHeader, bandRows);
      std::fwrite(bandHeader, 1, sizeof bandHeader, out);
      size_t bandBytes = bandRows == kBandRows ? fullBandBytes : static_cast<size_t>(*lDelta) * bandRows;
      if (sent == *lDelta) {
        std::fwrite(row, 1, bandBytes, out);
      } else {
        for (int y = 0; y < bandRows; ++y) std::fwrite(row + y * *lDelta, 1, static_cast<size_t>(sent), out);
      }
      row += bandBytes;
      left -= bandRows;
    }
    std::fflush(out);
    // The page's last copy is cut after its page epilogue.
    if (settings->cutEach == 1 && copy < header->NumCopies && !job.isCanceled()) cutReceipt(job);
  }
  return 0;
}
