// tillprint-text: CUPS filter from plain text, and from the CUPS test page,
// to the printer.
//   tillprint-text job-id user title copies options [file]
// Text is set in the printers' own cell of 12 x 24 dots, so a line holds as
// many characters as the printer's font would: 48 on 72 mm, 32 on 48 mm; with
// TextSize=9 in their small cell of 9 x 17 dots: 64 on 72 mm, 42 on 48 mm.
// The pages are printed through the engine's job as the raster filter prints them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "document/text_charset.h"
#include "document/text_layout.h"
#include "document/text_pages.h"
#include "document/text_renderer.h"
#include "driver/document_job.h"
#include "driver/test_page.h"

namespace {

bool isBanner(const std::vector<unsigned char>& bytes) {
  const char* type = std::getenv("CONTENT_TYPE");
  return (type && (std::strcmp(type, "application/vnd.cups-banner") == 0 ||
                   std::strcmp(type, "application/vnd.cups-pdf-banner") == 0)) ||
         isBannerFile(bytes.data(), bytes.size());
}

int printText(int argc, char** argv) {
  DocumentJob job{argc, argv};
  if (!checkArguments(job, "tillprint-text")) return 1;
  std::vector<unsigned char> bytes;
  std::string error;
  if (!readDocument(job, &bytes, &error)) return refuseDocument(job, error);
  Paper paper = paperOf(job);
  const TextCell& cell = textCellFor(paper.textSize);
  const unsigned columns = paper.dots / cell.width;

  std::vector<TextPage> textPages;
  bool banner = isBanner(bytes);
  if (!banner) {
    // The spooler names the job's character set in CHARSET (utf-8 when the job names none).
    std::string charset = charsetOf(std::getenv("CONTENT_TYPE"), std::getenv("CHARSET"));
    if (!isUtf8Charset(charset) && !charsetKnown(charset)) {
      std::fprintf(stderr, "WARNING: The job names the character set \"%s\", which this system cannot read; the text is read as UTF-8, with other bytes as Windows-1252\n",
                   shownCharset(charset).c_str());
      charset.clear();
    }
    if (!isUtf8Charset(charset)) {
      std::vector<unsigned char> utf8;
      if (!textToUtf8(bytes, charset, &utf8, &error)) return refuseDocument(job, error);
      std::fprintf(stderr, "DEBUG: Text read in the character set %s\n", charset.c_str());
      bytes.swap(utf8);
    }
    bool windows1252 = false;
    if (!layOutText(bytes.data(), bytes.size(), columns, &textPages, &error, &windows1252))
      return refuseDocument(job, error);
    if (windows1252) std::fputs("DEBUG: The text is not all UTF-8; its other bytes are read as Windows-1252\n", stderr);
  }
  std::unique_ptr<TextRenderer> renderer = TextRenderer::open(cell, &error);
  if (!renderer) return refuseDocument(job, error);
  std::fprintf(stderr, "DEBUG: Text in %u columns with the font %s\n", columns, renderer->fontFile().c_str());

  std::vector<GreyPicture> pages;
  if (banner)
    pages.push_back(testPage(std::string(bytes.begin(), bytes.end()), paper, job, *renderer));
  else
    pages = drawTextPages(textPages, paper.dots, *renderer);
  return printPages(job, std::move(pages), paper, "");
}

}  // namespace

int main(int argc, char** argv) {
  // The limits keep a text's pages small; should memory still run out, the
  // job ends with its ERROR line rather than an abort the spooler can't explain.
  try {
    return printText(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("ERROR: There is not enough memory to lay out the text.\n", stderr);
    return 1;
  }
}
