// tillprint-text: CUPS filter from plain text, and from the CUPS test page,
// to the printer.
//   tillprint-text job-id user title copies options [file]
// Text is set in the printers' own cell of 12 x 24 dots, so a line holds as
// many characters as the printer's font would: 48 on 72 mm, 32 on 48 mm; with
// TextSize=9 in their small cell of 9 x 17 dots: 64 on 72 mm, 42 on 48 mm.
// The pages go on to the raster filter.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "document/text_charset.h"
#include "document/text_layout.h"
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
  if (banner) {
    pages.push_back(testPage(std::string(bytes.begin(), bytes.end()), paper, job, *renderer));
  } else {
    // A page holds at most the longest page's lines; a longer text goes on
    // on the next page, straight after it on the roll.
    const std::size_t perPage = kLongestPageDots / cell.height;
    for (const TextPage& text : textPages) {
      for (std::size_t first = 0; first < text.lines.size(); first += perPage) {
        std::size_t count = std::min(perPage, text.lines.size() - first);
        GreyPicture page;
        page.width = paper.dots;
        page.height = static_cast<unsigned>(count) * cell.height;
        page.pixels.assign(static_cast<std::size_t>(page.width) * page.height, 0xFF);
        for (std::size_t i = 0; i < count; ++i)
          renderer->drawLine(&page, static_cast<unsigned>(i) * cell.height, 0, text.lines[first + i]);
        pages.push_back(std::move(page));
      }
    }
  }
  return printPages(job, pages, paper, "");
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
