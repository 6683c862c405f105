#include "app/pdf_document.h"

#include <poppler/cpp/poppler-global.h>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/document_width.h"
#include "app/job_printing.h"
#include "app/pappl_fixes/job_gate.h"
#include "app/passthrough.h"
#include "document/document_bytes.h"
#include "document/pdf_pages.h"

namespace {

// Poppler's remarks on a damaged file name no job; the job's own message
// says what became of the document.
void dropPopplerMessage(const std::string&, void*) {}

// The document's pages; the first page that cannot be printed ends the job
// with its reason, as a refused page does in the app.
class PdfDocumentPages : public DocumentPages {
 public:
  PdfDocumentPages(unsigned headDots, unsigned dpi, pappl_job_t* job)
      : pages_(
            headDots, dpi, [this](const std::string& why) { if (problem_.empty()) problem_ = why; },
            [job] { return papplJobIsCanceled(job); }) {}
  bool open(std::vector<unsigned char> bytes, std::string* error) { return pages_.open(std::move(bytes), error); }
  int pageCount() const { return pages_.pageCount(); }

  bool nextPage(cups_page_header2_t* header) override { return problem_.empty() && pages_.nextPage(header) && problem_.empty(); }
  bool readRow(unsigned char* row, unsigned keep) override { return pages_.readRow(row, keep); }
  const char* problem() const override { return problem_.empty() ? nullptr : problem_.c_str(); }

 private:
  std::string problem_;
  PdfPages pages_;
};

bool printPdf(pappl_job_t* job, pappl_device_t* device, void* /*data*/) {
  // A second run of the job (PAPPL 1.3.1 starts some twice) prints nothing.
  JobGateScope gate(job);
  if (gate.turn() != JobTurn::Print) return gate.turn() == JobTurn::Duplicate;
  std::vector<unsigned char> bytes;
  std::string error;
  if (!readJobDocument(job, "PDF", &bytes)) return false;
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, false);
  if (!options) return false;
  PdfDocumentPages pages(documentHeadDots(job, options), static_cast<unsigned>(options->printer_resolution[0]), job);
  if (!pages.open(std::move(bytes), &error)) {
    papplJobDeletePrintOptions(options);
    return refuseDocument(job, error.c_str());
  }
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "PDF document of %d pages.", pages.pageCount());
  papplJobSetImpressions(job, pages.pageCount());
  bool printed = printPages(job, device, options, pages);
  papplJobDeletePrintOptions(options);
  return printed;
}

}  // namespace

void registerPdfDocuments(pappl_system_t* system) {
  static std::once_flag once;
  std::call_once(once, [system] {
    poppler::set_debug_error_function(dropPopplerMessage, nullptr);
    papplSystemAddMIMEFilter(system, "application/pdf", kRawFormat, printPdf, nullptr);
  });
}
