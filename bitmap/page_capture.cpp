#include "bitmap/page_capture.h"

#include "bitmap/image_handler.h"

bool TakeOverRawPage(CxImage* image, const cups_page_header2_t* header, unsigned char* raw) {
  return image->TakeOverArray(raw, header->cupsWidth, header->cupsHeight, header->cupsBitsPerPixel,
                              header->cupsBytesPerLine);
}

PrintBitmap halftonePage(CxImage* image, const JobContext& job) {
  long cjBits = 0, lDelta = 0;
  int cx = 0, cy = 0;
  unsigned char* bits = CxImageHandler(image, &job.settings, &cjBits, &lDelta, &cx, &cy, job.trace);
  return {bits, lDelta, cx, cy};
}
