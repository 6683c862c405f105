#include "driver/job.h"

#include <cstdio>

#include "bitmap/page_capture.h"
#include "driver/cancel.h"
#include "driver/trace.h"
#include "printer/framing.h"

int PagePrintHandler(cups_raster_t* ras, ST_Print_Setting* settings) {
  int page = 0;
  bool toldOfCut = false;
  cups_page_header2_t header;
  // A cancelled job takes no further page; the one in hand is still closed.
  while (!g_canceled && cupsRasterReadHeader2(ras, &header)) {
    if (header.cupsHeight == 0 || header.cupsBytesPerLine == 0) {
      Dbg_WriteStr("header.cupsHeight == 0");
      break;
    }
    if (page == 0) jobFirstPage(*settings);
    pageSetup(settings, &header);
    ++page;
    std::fprintf(stderr, "PAGE: %d %d\n", page, header.NumCopies);
    char line[512] = {0};
    std::snprintf(line, sizeof line, "cupsBitsPerColor=%d,cupsBytesPerLine=%d,cupsHeight=%d",
                  header.cupsBitsPerColor, header.cupsBytesPerLine, header.cupsHeight);
    Dbg_WriteStr(line);
    // A page wider than the model's head loses its right edge on the printer
    // whatever is sent; the row is cut to the head here and the log says so once.
    if (!toldOfCut && settings->headDots > 0 && header.cupsWidth > static_cast<unsigned>(settings->headDots)) {
      std::fprintf(stderr, "INFO: The page is %u dots wide and the print head %d: %u dots of each row are cut off\n",
                   header.cupsWidth, settings->headDots, header.cupsWidth - static_cast<unsigned>(settings->headDots));
      toldOfCut = true;
    }
    // A page that fails still counts: it has been reported and is closed below.
    PagePrintBitmap(ras, &header, settings);
    endPage(*settings);
  }
  return page;
}
