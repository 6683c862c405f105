/*
 * Decodes a picture into one page with white margins and then serves it as a page source. read
 * pulls rows from the PictureReader and passes them through a RowShrinker, whose callback places
 * each printed row in a local page; that becomes page_ only after the last row has decoded.
 * nextPage then gives the header once, and readRow the rows after it.
 */
#include "document/picture_page.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "document/picture_fit.h"
#include "document/picture_reader.h"

PicturePage::PicturePage(unsigned headDots, unsigned dpi, std::function<bool()> canceled)
    : headDots_(headDots), dpi_(dpi ? dpi : 203), canceled_(std::move(canceled)) {}

bool PicturePage::read(const unsigned char* data, std::size_t size, std::string* error) {
  // Emptied first, so after a failed read nextPage finds no pixels and offers no page.
  page_ = GreyPicture();
  PictureReader reader(canceled_);
  if (!reader.open(data, size)) {
    *error = reader.error();
    return false;
  }
  pictureWidth_ = reader.width();
  pictureHeight_ = reader.height();
  unsigned width = 0, height = 0;
  fittedSize(pictureWidth_, pictureHeight_, headDots_, &width, &height);
  if (height > kLongestPageDots) {
    *error = "The picture would print " + std::to_string(height * 254ULL / (dpi_ * 10)) + " mm long (" +
             std::to_string(pictureWidth_) + " x " + std::to_string(pictureHeight_) +
             " pixels); the longest receipt is 3276 mm.";
    return false;
  }
  printedWidth_ = width;
  GreyPicture page;
  page.width = std::max(headDots_, width);
  page.height = height;
  std::vector<unsigned char> row;
  try {
    page.pixels.assign(static_cast<std::size_t>(page.width) * height, 0xFF);
    row.resize(pictureWidth_);
  } catch (const std::bad_alloc&) {
    *error = "No memory for the picture's page.";
    return false;
  }
  // The half rounds down, so an odd spare dot goes to the right: 401 dots on 576 leave 87 on the
  // left and 88 on the right.
  const unsigned left = (page.width - width) / 2;
  RowShrinker shrinker(pictureWidth_, pictureHeight_, width, height,
                       [&page, left, width](unsigned y, const unsigned char* dots) {
                         std::copy(dots, dots + width, page.row(y) + left);
                       });
  for (unsigned y = 0; y < pictureHeight_; ++y) {
    if (!reader.readRow(row.data())) {
      *error = reader.error();
      return false;
    }
    shrinker.addRow(row.data());
  }
  page_ = std::move(page);
  return true;
}

bool PicturePage::nextPage(cups_page_header2_t* header) {
  // given_ is never reset, so an object gives its page once. The pixels are also gone after
  // takePage, which moves them out.
  if (given_ || page_.pixels.empty()) return false;
  given_ = true;
  std::memset(header, 0, sizeof *header);
  header->HWResolution[0] = header->HWResolution[1] = dpi_;
  // In points, as a PPD's page size is given.
  header->PageSize[0] = static_cast<unsigned>(page_.width * 72.0 / dpi_ + 0.5);
  header->PageSize[1] = static_cast<unsigned>(page_.height * 72.0 / dpi_ + 0.5);
  header->NumCopies = 1;
  header->cupsWidth = page_.width;
  header->cupsHeight = page_.height;
  header->cupsBitsPerColor = 8;
  header->cupsBitsPerPixel = 8;
  header->cupsBytesPerLine = page_.width;
  header->cupsColorOrder = CUPS_ORDER_CHUNKED;
  header->cupsColorSpace = CUPS_CSPACE_W;
  header->cupsNumColors = 1;
  return true;
}

bool PicturePage::readRow(unsigned char* row, unsigned keep) {
  if (!given_ || nextRow_ >= page_.height) return false;
  // `keep` may cut the row short; beyond the page's width the caller's buffer is left as it was.
  if (keep > 0) std::memcpy(row, page_.row(nextRow_), std::min(keep, page_.width));
  ++nextRow_;
  return true;
}
