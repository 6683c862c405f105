// Grey pages laid out whole (a text's pages, a picture's page) as a page
// source of the engine's job: each an 8-bit grey page of the printer's dots,
// with the header a CUPS raster of it would carry.
#pragma once

#include <cups/raster.h>

#include <vector>

#include "document/grey_picture.h"
#include "printer/page_source.h"

// The raster header of a grey page at `dpi`, `copies` of it.
void describeGreyPage(unsigned width, unsigned height, unsigned dpi, unsigned copies, cups_page_header2_t* header);

class GreyPages : public PageSource {
 public:
  // `rewindable` keeps each page once printed, for a rewind; otherwise a
  // page is let go of once printed, so the job holds less as it goes on.
  GreyPages(std::vector<GreyPicture> pages, unsigned dpi, unsigned copies, bool rewindable = false);
  bool nextPage(cups_page_header2_t* header) override;
  bool readRow(unsigned char* row, unsigned keep) override;
  bool rewind() override;

 private:
  std::vector<GreyPicture> pages_;
  unsigned dpi_;
  unsigned copies_;
  bool rewindable_;
  std::size_t next_ = 0;  // the page after the one being read
  unsigned nextRow_ = 0;
};
