#include "driver/job.h"

#include <cstdio>

#include "bitmap/page_capture.h"
#include "printer/framing.h"

namespace {

// The most copies of a page the filter prints: CUPS's own default MaxCopies.
// The count is an unsigned 32-bit field that cupsd passes on as it is, and
// 2^32 - 1 copies would print for as long as the paper lasts.
constexpr unsigned kMaxCopies = 9999;

void boundCopies(int page, cups_page_header2_t* header) {
  if (header->NumCopies <= kMaxCopies) return;
  std::fprintf(stderr, "WARNING: Page %d asks for %u copies; it prints %u, the most a page prints\n", page,
               header->NumCopies, kMaxCopies);
  header->NumCopies = kMaxCopies;
}

}  // namespace

int PagePrintHandler(cups_raster_t* ras, const JobContext& job) {
  int page = 0;
  bool toldOfCut = false;
  cups_page_header2_t header;
  // A cancelled job takes no further page; the one in hand is still closed.
  while (!job.isCanceled() && cupsRasterReadHeader2(ras, &header)) {
    if (header.cupsHeight == 0 || header.cupsBytesPerLine == 0) {
      Dbg_WriteStr(job.trace, "header.cupsHeight == 0");
      break;
    }
    if (page == 0) jobFirstPage(job);
    pageSetup(job, &header);
    ++page;
    boundCopies(page, &header);
    std::fprintf(stderr, "PAGE: %d %d\n", page, header.NumCopies);
    char line[512] = {0};
    std::snprintf(line, sizeof line, "cupsBitsPerColor=%d,cupsBytesPerLine=%d,cupsHeight=%d",
                  header.cupsBitsPerColor, header.cupsBytesPerLine, header.cupsHeight);
    Dbg_WriteStr(job.trace, line);
    // A page wider than the model's head loses its right edge on the printer
    // whatever is sent; the row is cut to the head here and the log says so once.
    if (!toldOfCut && job.settings.headDots > 0 && header.cupsWidth > static_cast<unsigned>(job.settings.headDots)) {
      std::fprintf(stderr, "INFO: The page is %u dots wide and the print head %d: %u dots of each row are cut off\n",
                   header.cupsWidth, job.settings.headDots, header.cupsWidth - static_cast<unsigned>(job.settings.headDots));
      toldOfCut = true;
    }
    // A page that fails still counts: it has been reported and is closed below.
    PagePrintBitmap(ras, &header, job);
    endPage(job);
  }
  return page;
}
