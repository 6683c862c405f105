#include "bitmap/image_handler.h"

#include <cstdio>

#include "bitmap/print_bitmap.h"

unsigned char* CxImageHandler(CxImage* image, const ST_Print_Setting* settings, long* cjBits, long* lDelta,
                              int* cx, int* cy, const TraceSink& trace) {
  char line[512] = {0};
  std::snprintf(line, sizeof line, "ImageA:%d %d", settings->imageAlgorithm, image->GetBpp());
  Dbg_WriteStr(trace, line);

  // The results are not needed here: a page that did not become 1 bit is
  // refused by the extraction below.
  if (image->GetBpp() >= 24) image->GrayScale();
  if (settings->imageAlgorithm > 0) {
    image->Dither(static_cast<std::int64_t>(settings->imageAlgorithm) - 1);
  } else {
    image->Threshold(kThresholdLevel);
  }
  return GetCxImageBinaryData(image, cjBits, lDelta, cx, cy);
}
