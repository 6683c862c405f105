/*
 * Prints plain text jobs as pictures. The filter registered with PAPPL reads the whole document,
 * turns it into UTF-8, lays it out in columns, draws the pages and hands them to the common page
 * printing through a small page source. Everything that can refuse the document comes before the
 * first page is printed.
 */
#include "app/text_document.h"

#include <fcntl.h>
#include <iconv.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <utility>

#include "app/document_width.h"
#include "app/job_printing.h"
#include "app/pappl_fixes/job_gate.h"
#include "app/passthrough.h"
#include "document/document_bytes.h"
#include "document/grey_pages.h"
#include "document/text_layout.h"
#include "document/text_pages.h"
#include "document/text_renderer.h"

namespace {

// The value of the charset parameter of a media type, unquoted; empty without one.
std::string charsetOf(const std::string& format) {
  // Each pass looks at one parameter, so others may come before the charset:
  // "text/plain;format=flowed; charset="utf-8"" fails at the first semicolon and gives utf-8 at
  // the second. The parameter's name is matched without regard to case.
  for (std::size_t at = format.find(';'); at != std::string::npos; at = format.find(';', at + 1)) {
    std::size_t name = format.find_first_not_of(" \t", at + 1);
    if (name == std::string::npos || strncasecmp(format.c_str() + name, "charset=", 8) != 0) continue;
    std::string value = format.substr(name + 8);
    value = value.substr(0, value.find(';'));
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return "";
}

// The text's pages, handed to the job whole as the text filter hands them.
class TextDocumentPages : public DocumentPages {
 public:
  TextDocumentPages(std::vector<GreyPicture> pages, unsigned dpi) : pages_(std::move(pages), dpi, 1) {}
  bool nextPage(cups_page_header2_t* header) override { return pages_.nextPage(header); }
  bool readRow(unsigned char* row, unsigned keep) override { return pages_.readRow(row, keep); }

 private:
  GreyPages pages_;
};

bool printText(pappl_job_t* job, pappl_device_t* device, void* /*data*/) {
  // A second run of the job (PAPPL 1.3.1 starts some twice) prints nothing.
  JobGateScope gate(job);
  // A duplicate run reports success without printing; a turn that is neither Print nor Duplicate
  // reports failure.
  if (gate.turn() != JobTurn::Print) return gate.turn() == JobTurn::Duplicate;
  std::vector<unsigned char> bytes;
  std::string error;
  if (!readJobDocument(job, "text", &bytes)) return false;
  const char* format = papplJobGetFormat(job);
  if (!textInUtf8(format ? format : "", &bytes, &error)) return refuseDocument(job, error.c_str());

  // The options are owned here from this point on, so each later return has to delete them first.
  // The refusals above come before there is anything to release.
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, false);
  if (!options) return false;
  const unsigned dots = documentHeadDots(job, options);
  std::vector<TextPage> text;
  std::unique_ptr<TextRenderer> renderer;
  // The division drops a part column: 100 dots with a cell 12 wide would give 8 columns. The
  // renderer is opened only when the layout succeeded, so `error` holds the reason of the step
  // that failed.
  if (!layOutText(bytes.data(), bytes.size(), dots / kNormalCell.width, &text, &error) ||
      !(renderer = TextRenderer::open(kNormalCell, &error))) {
    papplJobDeletePrintOptions(options);
    return refuseDocument(job, error.c_str());
  }
  // Assigning a new vector gives the document's memory back before the pages are drawn; clear()
  // would keep it allocated.
  bytes = std::vector<unsigned char>();
  std::vector<GreyPicture> pages = drawTextPages(text, dots, *renderer);
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Text in %u columns on %lu pages.", dots / kNormalCell.width,
              static_cast<unsigned long>(pages.size()));
  // The count is taken before the pages are moved into `source`, which leaves `pages` without
  // them.
  papplJobSetImpressions(job, static_cast<int>(pages.size()));
  TextDocumentPages source(std::move(pages), static_cast<unsigned>(options->printer_resolution[0]));
  bool printed = printPages(job, device, options, source);
  papplJobDeletePrintOptions(options);
  return printed;
}

}  // namespace

bool textInUtf8(const std::string& format, std::vector<unsigned char>* bytes, std::string* error) {
  const std::string charset = charsetOf(format);
  if (charset.empty() || strcasecmp(charset.c_str(), "utf-8") == 0 || strcasecmp(charset.c_str(), "us-ascii") == 0)
    return true;
  iconv_t convert = iconv_open("UTF-8", charset.c_str());
  if (convert == reinterpret_cast<iconv_t>(-1)) {
    *error = "The text's character set " + charset + " is not known.";
    return false;
  }
  // A byte of a single-byte set takes at most 4 in UTF-8; an ending
  // sequence of a multibyte set needs a few more.
  std::vector<unsigned char> out(bytes->size() * 4 + 16);
  char* in = reinterpret_cast<char*>(bytes->data());
  std::size_t inLeft = bytes->size();
  char* to = reinterpret_cast<char*>(out.data());
  std::size_t outLeft = out.size();
  std::size_t done = iconv(convert, &in, &inLeft, &to, &outLeft);
  // A call without input makes iconv write out what it still holds back, so the last characters
  // are not lost. It is skipped after a failure, so that its result cannot hide the error.
  if (done != static_cast<std::size_t>(-1)) done = iconv(convert, nullptr, nullptr, &to, &outLeft);
  iconv_close(convert);
  // iconv gives -1 for a sequence not valid in the set and for one cut short at the end of the
  // text. `bytes` has not been changed by then.
  if (done == static_cast<std::size_t>(-1) || inLeft != 0) {
    *error = "The text is not in the character set " + charset + " it names.";
    return false;
  }
  // `outLeft` is the unused room: 10 bytes in make a buffer of 56, and with 44 left the text is 12
  // bytes long.
  out.resize(out.size() - outLeft);
  *bytes = std::move(out);
  return true;
}

void registerTextDocuments(pappl_system_t* system) {
  static std::once_flag once;
  std::call_once(once, [system] {
    papplSystemAddMIMEFilter(system, "text/plain", kRawFormat, printText, nullptr);
  });
}
