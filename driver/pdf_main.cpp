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
  std::vector<unsigned char> bytes;
  std::string error;
  if (!readDocument(job, &bytes, &error)) return refuseDocument(job, error);
  std::fprintf(stderr, "DEBUG: Reading a PDF document of %zu bytes\n", bytes.size());
  Paper paper = paperOf(job);
  PdfPages pages(
      paper.dots, paper.dpi, [](const std::string& why) { std::fprintf(stderr, "ERROR: %s\n", why.c_str()); },
      [] { return g_canceled != 0; });
  if (!pages.open(std::move(bytes), &error)) return refuseDocument(job, error);
  std::fprintf(stderr, "DEBUG: %d PDF pages printed on %u dots at %u dpi\n", pages.pageCount(), paper.dots,
               paper.dpi);
  // White paper at a page's ends is trimmed as the queue's BlankSpace says,
  // as for a raster page: a PDF page is often longer than what it holds.
  return printSource(job, pages, "");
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
