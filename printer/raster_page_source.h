// The pages of a CUPS or PWG raster stream as libcups reads them: the
// filter's standard input, or a raster file the app has spooled.
#pragma once

#include <cups/raster.h>

#include <functional>

#include "printer/page_source.h"

class RasterPageSource : public PageSource {
 public:
  // A null stream has no page. `canceled` is asked between the chunks of a
  // row passed over, so a row of a gigabyte does not hold up a cancel.
  explicit RasterPageSource(cups_raster_t* raster, std::function<bool()> canceled = {});
  bool nextPage(cups_page_header2_t* header) override;
  bool readRow(unsigned char* row, unsigned keep) override;

 private:
  bool skipBytes(unsigned bytes);

  cups_raster_t* raster_;
  std::function<bool()> canceled_;
  unsigned bytesPerLine_ = 0;
};
