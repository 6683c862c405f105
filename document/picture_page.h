// A PNG or JPEG picture as the one page of a receipt, as the picture filter
// and the printer application both print it: one pixel one dot, upright, a
// wider picture shrunk to the printable width, centred across it, and the
// page as long as the picture, white rows and all.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "document/grey_picture.h"
#include "printer/page_source.h"

class PicturePage : public PageSource {
 public:
  // The page is `headDots` wide (the printable width in whole bytes of dots)
  // at `dpi`; `canceled`, when given, is asked while the picture is decoded.
  PicturePage(unsigned headDots, unsigned dpi, std::function<bool()> canceled = {});

  // Decodes the picture in `data` into the page. The whole page is read
  // before any of it is handed on, so a picture cut short or corrupt prints
  // nothing. False with one sentence in `error` (kReadCanceled after a cancel).
  bool read(const unsigned char* data, std::size_t size, std::string* error);

  // The picture's size upright, and the size it prints at.
  unsigned pictureWidth() const { return pictureWidth_; }
  unsigned pictureHeight() const { return pictureHeight_; }
  unsigned printedWidth() const { return printedWidth_; }
  unsigned printedHeight() const { return page_.height; }

  // The page read, head-wide, for a front end that hands pages on whole.
  GreyPicture takePage() { return std::move(page_); }

  bool nextPage(cups_page_header2_t* header) override;
  bool readRow(unsigned char* row, unsigned keep) override;

 private:
  unsigned headDots_;
  unsigned dpi_;
  std::function<bool()> canceled_;
  unsigned pictureWidth_ = 0;
  unsigned pictureHeight_ = 0;
  unsigned printedWidth_ = 0;
  GreyPicture page_;
  bool given_ = false;
  unsigned nextRow_ = 0;
};
