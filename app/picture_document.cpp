#include "app/picture_document.h"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "app/document_width.h"
#include "app/driver_table.h"
#include "app/job_printing.h"
#include "app/job_retry.h"
#include "app/pappl_fixes/job_gate.h"
#include "app/passthrough.h"
#include "app/raster_document.h"
#include "document/document_bytes.h"
#include "document/picture_page.h"
#include "document/picture_reader.h"

namespace {

// The picture's page handed to the job, white rows and all as the picture
// filter sends it.
class PictureDocumentPages : public DocumentPages {
 public:
  explicit PictureDocumentPages(PicturePage& page) : page_(page) {}
  bool nextPage(cups_page_header2_t* header) override { return page_.nextPage(header); }
  bool readRow(unsigned char* row, unsigned keep) override { return page_.readRow(row, keep); }
  bool keepsBlankRows() const override { return true; }

 private:
  PicturePage& page_;
};

// One run of the job on a connection to its printer.
bool printPictureOnce(pappl_job_t* job, pappl_device_t* device) {
  std::vector<unsigned char> bytes;
  std::string error;
  if (!readJobDocument(job, "picture", &bytes)) return false;
  const char* kind = pictureFormatOf(bytes.data(), bytes.size()) == PictureFormat::Png ? "PNG" : "JPEG";
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, false);
  if (!options) return false;
  PicturePage page(documentHeadDots(job, options), static_cast<unsigned>(options->printer_resolution[0]),
                   [job] { return papplJobIsCanceled(job); });
  if (!page.read(bytes.data(), bytes.size(), &error)) {
    papplJobDeletePrintOptions(options);
    // A job cancelled while its picture was read ends as cancelled, not refused.
    if (papplJobIsCanceled(job)) return true;
    return refuseDocument(job, error.c_str());
  }
  bytes = std::vector<unsigned char>();
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "%s document of %ux%u pixels, printed as %ux%u dots.",
              kind, page.pictureWidth(),
              page.pictureHeight(), page.printedWidth(), page.printedHeight());
  papplJobSetImpressions(job, 1);
  PictureDocumentPages pages(page);
  bool printed = printPages(job, device, options, pages);
  papplJobDeletePrintOptions(options);
  return printed;
}

bool printPicture(pappl_job_t* job, pappl_device_t* device, void* /*data*/) {
  // A second run of the job (PAPPL 1.3.1 starts some twice) prints nothing;
  // its file may already be gone.
  JobGateScope gate(job);
  if (gate.turn() != JobTurn::Print) return gate.turn() == JobTurn::Duplicate;
  return printKeepingJob(job, device, [job](pappl_device_t* connection) { return printPictureOnce(job, connection); });
}

}  // namespace

void registerPictureDocuments(pappl_system_t* system) {
  static std::once_flag once;
  std::call_once(once, [system] {
    papplSystemAddMIMEFilter(system, "image/png", kRawFormat, printPicture, nullptr);
    papplSystemAddMIMEFilter(system, "image/jpeg", kRawFormat, printPicture, nullptr);
    papplSystemAddMIMEFilter(system, "image/pwg-raster", kRawFormat, printRasterDocument, nullptr);
    papplSystemAddMIMEFilter(system, "image/urf", kRawFormat, printRasterDocument, nullptr);
  });
}
