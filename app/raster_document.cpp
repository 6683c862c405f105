#include "app/raster_document.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "app/pappl_fixes/job_gate.h"
#include "app/raster_job.h"

namespace {

// The pages the printer takes as they come: 8-bit grey, the kind the
// printer's pwg-raster-document-type-supported offers. Black-is-high grey is
// turned over on the way.
bool greyPage(const cups_page_header2_t& header, bool* inverted) {
  if (header.cupsBitsPerColor != 8 || header.cupsBitsPerPixel != 8) return false;
  *inverted = header.cupsColorSpace == CUPS_CSPACE_K;
  return header.cupsColorSpace == CUPS_CSPACE_W || header.cupsColorSpace == CUPS_CSPACE_SW ||
         header.cupsColorSpace == CUPS_CSPACE_K;
}

}  // namespace

bool printRasterDocument(pappl_job_t* job, pappl_device_t* device, void* /*data*/) {
  // A second run of the job (PAPPL 1.3.1 starts some twice) prints nothing;
  // its file may already be gone.
  JobGateScope gate(job);
  if (gate.turn() != JobTurn::Print) return gate.turn() == JobTurn::Duplicate;
  int fd = open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return refuseRasterDocument(job, "Unable to open the raster document.");
  cups_raster_t* ras = cupsRasterOpen(fd, CUPS_RASTER_READ);
  pappl_pr_options_t* options = ras ? papplJobCreatePrintOptions(job, 1, false) : nullptr;
  if (!options) {
    if (ras) cupsRasterClose(ras);
    close(fd);
    return refuseRasterDocument(job, "Unable to read the raster document.");
  }
  bool printed = rasterStartJob(job, options, device);
  if (printed && rasterRunPrints(job)) {
    unsigned page = 0;
    cups_page_header2_t header;
    std::vector<unsigned char> line;
    while (printed && !papplJobIsCanceled(job) && cupsRasterReadHeader2(ras, &header)) {
      options->header = header;
      // The header is checked against itself before a line is read.
      if (!rasterStartPage(job, options, device, page)) {
        printed = false;
        break;
      }
      bool inverted = false;
      if (!greyPage(header, &inverted)) {
        printed = refuseRasterDocument(job, "The raster page is not 8-bit grey.");
      } else {
        line.resize(header.cupsBytesPerLine);
        for (unsigned y = 0; y < header.cupsHeight && !papplJobIsCanceled(job); ++y) {
          // A page cut short prints its lines so far; the rest stay white.
          if (cupsRasterReadPixels(ras, line.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine) {
            printed = refuseRasterDocument(job, "The raster document ends in the middle of a page.");
            break;
          }
          if (inverted) {
            for (unsigned char& value : line) value = static_cast<unsigned char>(255 - value);
          }
          rasterWriteLine(job, options, device, y, line.data());
        }
      }
      printed = rasterEndPage(job, options, device, page) && printed;
      if (printed) papplJobSetImpressionsCompleted(job, 1);
      ++page;
    }
    printed = rasterEndJob(job, options, device) && printed;
  } else if (printed) {
    rasterEndJob(job, options, device);
  }
  papplJobDeletePrintOptions(options);
  cupsRasterClose(ras);
  close(fd);
  return printed;
}
