// tillprint-pdf: CUPS filter from PDF to the printer.
//   tillprint-pdf job-id user title copies options [file]
// Each page is rendered at its own size at the queue's resolution, upright as
// made, shrunk to the printable width when wider and centred when narrower
// (document/pdf_pages.h), and printed through the engine's job page by page.
#include <poppler/cpp/poppler-global.h>

#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "document/pdf_pages.h"
#include "driver/cancel.h"
#include "driver/document_job.h"

namespace {

// Poppler's own complaints about a damaged file go to the job's log, as
// debug lines: the job's ERROR line says what became of the document.
void logPopplerMessage(const std::string& message, void*) {
  std::fprintf(stderr, "DEBUG: PDF: %s\n", message.c_str());
}

int printPdf(int argc, char** argv) {
  DocumentJob job{argc, argv};
  if (!checkArguments(job, "tillprint-pdf")) return 1;
  installCancelHandler();
  poppler::set_debug_error_function(logPopplerMessage, nullptr);
  Paper paper = paperOf(job);
  // The printer is asked before the document is read, as the raster filter
  // asks before its raster: the document may still be being made before it.
  return printWhenReady(job, "", [&job, &paper](const JobContext&, ReceiptJob* receipt) {
    std::vector<unsigned char> bytes;
    std::string error;
    PdfPages pages(
        paper.dots, paper.dpi, [](const std::string& why) { std::fprintf(stderr, "ERROR: %s\n", why.c_str()); },
        [] { return g_canceled != 0; });
    bool opened = readDocument(job, &bytes, &error);
    if (opened) {
      std::fprintf(stderr, "DEBUG: Reading a PDF document of %zu bytes\n", bytes.size());
      opened = pages.open(std::move(bytes), &error);
    }
    // A cancelled job's document is cut short by the cancel, not damaged.
    if (g_canceled) return true;
    if (!opened) {
      std::fprintf(stderr, "ERROR: %s\n", error.c_str());
      return false;
    }
    std::fprintf(stderr, "DEBUG: %d PDF pages printed on %u dots at %u dpi\n", pages.pageCount(), paper.dots,
                 paper.dpi);
    // White paper at a page's ends is trimmed as the queue's BlankSpace says,
    // as for a raster page: a PDF page is often longer than what it holds.
    printWithCopies(job, pages, receipt, collates(job, paper, static_cast<std::size_t>(pages.pageCount())));
    return true;
  });
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return printPdf(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("ERROR: There is not enough memory to render the PDF document.\n", stderr);
    return 1;
  }
}
