/*
 * Adapts the raster stream to the page source the receipt job prints from.
 */
#include "driver/job.h"

#include "printer/raster_page_source.h"

int PagePrintHandler(cups_raster_t* ras, const JobContext& job, ReceiptJob* receipt) {
  RasterPageSource pages(ras, job.canceled);
  return receipt->printPages(pages);
}
