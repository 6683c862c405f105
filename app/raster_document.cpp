#include "app/raster_document.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "app/pappl_fixes/job_gate.h"
#include "app/job_printing.h"
#include "app/job_retry.h"
#include "printer/raster_page_source.h"

namespace {

// The pages of the spooled raster file the printer takes as they come: 8-bit
// grey, the kind its pwg-raster-document-type-supported offers, at the
// printer's resolution. Black-is-high grey is turned over on the way.
class RasterDocumentPages : public DocumentPages {
 public:
  RasterDocumentPages(cups_raster_t* raster, pappl_job_t* job, unsigned dpi)
      : pages_(raster, [job] { return papplJobIsCanceled(job); }), dpi_(dpi) {}

  bool nextPage(cups_page_header2_t* header) override {
    if (problem_ || !pages_.nextPage(header)) return false;
    if (header->cupsBitsPerColor != 8 || header->cupsBitsPerPixel != 8 ||
        (header->cupsColorSpace != CUPS_CSPACE_W && header->cupsColorSpace != CUPS_CSPACE_SW &&
         header->cupsColorSpace != CUPS_CSPACE_K)) {
      problem_ = "The raster page is not 8-bit grey.";
      return false;
    }
    // PWG and Apple raster pages come as the client rendered them; one at
    // another resolution would print at the wrong size, so it is refused.
    if (header->HWResolution[0] != dpi_ || header->HWResolution[1] != dpi_) {
      std::snprintf(message_, sizeof message_, "Page at %ux%u dpi: the printer prints %u dpi.",
                    header->HWResolution[0], header->HWResolution[1], dpi_);
      problem_ = message_;
      return false;
    }
    inverted_ = header->cupsColorSpace == CUPS_CSPACE_K;
    return true;
  }

  bool readRow(unsigned char* row, unsigned keep) override {
    if (!pages_.readRow(row, keep)) {
      problem_ = "The raster document ends in the middle of a page.";
      return false;
    }
    if (inverted_) {
      for (unsigned i = 0; i < keep; ++i) row[i] = static_cast<unsigned char>(255 - row[i]);
    }
    return true;
  }

  const char* problem() const override { return problem_; }

 private:
  RasterPageSource pages_;
  unsigned dpi_;
  bool inverted_ = false;
  const char* problem_ = nullptr;
  char message_[128] = "";
};

}  // namespace

// One run of the job on a connection to its printer.
bool printRasterDocumentOnce(pappl_job_t* job, pappl_device_t* device) {
  int fd = open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return refuseDocument(job, "Unable to open the raster document.");
  cups_raster_t* ras = cupsRasterOpen(fd, CUPS_RASTER_READ);
  pappl_pr_options_t* options = ras ? papplJobCreatePrintOptions(job, 1, false) : nullptr;
  if (!options) {
    if (ras) cupsRasterClose(ras);
    close(fd);
    return refuseDocument(job, "Unable to read the raster document.");
  }
  RasterDocumentPages pages(ras, job, static_cast<unsigned>(options->printer_resolution[0]));
  bool printed = printPages(job, device, options, pages);
  papplJobDeletePrintOptions(options);
  cupsRasterClose(ras);
  close(fd);
  return printed;
}

bool printRasterDocument(pappl_job_t* job, pappl_device_t* device, void* /*data*/) {
  // A second run of the job (PAPPL 1.3.1 starts some twice) prints nothing;
  // its file may already be gone.
  JobGateScope gate(job);
  if (gate.turn() != JobTurn::Print) return gate.turn() == JobTurn::Duplicate;
  return printKeepingJob(job, device, [job](pappl_device_t* connection) { return printRasterDocumentOnce(job, connection); });
}
