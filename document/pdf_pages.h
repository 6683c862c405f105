// A PDF document's pages as pages of a receipt, read with Poppler: each page
// at its own size at the head's resolution, upright as made (a wide page
// prints across the roll), a page wider than the printable width shrunk to
// it and a narrower one centred at its size, as pictures are laid out.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "printer/page_source.h"

namespace poppler {
class document;
class page;
}  // namespace poppler

class PdfPages : public PageSource {
 public:
  // Pages `headDots` wide (the printable width in whole bytes of dots) at
  // `dpi`. `refused` takes the sentence of a page that cannot be printed and
  // is passed over; `canceled`, when given, is asked between strips.
  PdfPages(unsigned headDots, unsigned dpi, std::function<void(const std::string&)> refused,
           std::function<bool()> canceled = {});
  ~PdfPages() override;

  // Takes the document's bytes and opens it. False with one sentence in
  // `error` for a file that is no PDF, is damaged, locked or has no page.
  bool open(std::vector<unsigned char> bytes, std::string* error);
  int pageCount() const;

  bool nextPage(cups_page_header2_t* header) override;
  bool readRow(unsigned char* row, unsigned keep) override;
  bool rewind() override;

 private:
  bool renderStrip(unsigned firstRow);

  unsigned headDots_;
  unsigned dpi_;
  std::function<void(const std::string&)> refused_;
  std::function<bool()> canceled_;
  std::vector<unsigned char> bytes_;  // Poppler reads them in place
  std::unique_ptr<poppler::document> document_;
  std::unique_ptr<poppler::page> page_;
  int next_ = 0;           // the index of the page after the one in hand
  double resolution_ = 0;  // the page's rendering resolution, both ways
  unsigned width_ = 0;     // the page's printed dots across
  unsigned height_ = 0;    // and down
  unsigned row_ = 0;       // the next row handed out
  std::vector<unsigned char> strip_;  // rendered rows, `width_` bytes each
  unsigned stripFirst_ = 0;
  unsigned stripRows_ = 0;
};
