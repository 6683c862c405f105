// Where a job's pages come from: a CUPS raster stream, a spooled raster file,
// a picture's rows. The job asks for each page's header, then its rows in
// order, and never reads a document format itself.
#pragma once

#include <cups/raster.h>

class PageSource {
 public:
  virtual ~PageSource() = default;
  // The next page's header; false when the document holds no further page.
  virtual bool nextPage(cups_page_header2_t* header) = 0;
  // The page's next row (cupsBytesPerLine bytes): its first `keep` bytes go
  // to `row` and the rest is passed over; keep 0 passes the whole row over.
  // False when the document ends inside the page: its other rows print white.
  virtual bool readRow(unsigned char* row, unsigned keep) = 0;
  // Back before the first page, for copies printed as whole documents one
  // after another; false when the source cannot go back.
  virtual bool rewind() { return false; }
};
