/*
 * Hands out finished grey pictures as pages, a header first and then its rows. nextPage moves
 * next_ past the page it opens, so readRow reads pages_[next_ - 1] and gives nothing before the
 * first nextPage. nextRow_ starts again at 0 with each page.
 */
#include "document/grey_pages.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Points in an inch, the unit of a raster header's page size.
constexpr double kPointsPerInch = 72.0;

}  // namespace

// `dpi` divides here and must not be 0. Sizes round to whole points: 576 dots at 203 dpi are
// 204.3, so 204.
void describeGreyPage(unsigned width, unsigned height, unsigned dpi, unsigned copies, cups_page_header2_t* header) {
  std::memset(header, 0, sizeof *header);
  header->HWResolution[0] = header->HWResolution[1] = dpi;
  header->PageSize[0] = static_cast<unsigned>(width * kPointsPerInch / dpi + 0.5);
  header->PageSize[1] = static_cast<unsigned>(height * kPointsPerInch / dpi + 0.5);
  header->NumCopies = copies > 0 ? copies : 1;
  header->cupsWidth = width;
  header->cupsHeight = height;
  header->cupsBitsPerColor = 8;
  header->cupsBitsPerPixel = 8;
  header->cupsBytesPerLine = width;
  header->cupsColorOrder = CUPS_ORDER_CHUNKED;
  header->cupsColorSpace = CUPS_CSPACE_W;
  header->cupsNumColors = 1;
}

GreyPages::GreyPages(std::vector<GreyPicture> pages, unsigned dpi, unsigned copies, bool rewindable)
    : pages_(std::move(pages)), dpi_(dpi ? dpi : 203), copies_(copies), rewindable_(rewindable) {}

bool GreyPages::nextPage(cups_page_header2_t* header) {
  // readRow needed the page before until this call; freeing it here is why rewind refuses unless
  // rewindable_ is set.
  if (next_ > 0 && !rewindable_) pages_[next_ - 1] = GreyPicture();
  if (next_ >= pages_.size()) return false;
  const GreyPicture& page = pages_[next_++];
  describeGreyPage(page.width, page.height, dpi_, copies_, header);
  nextRow_ = 0;
  return true;
}

bool GreyPages::readRow(unsigned char* row, unsigned keep) {
  if (next_ == 0) return false;
  const GreyPicture& page = pages_[next_ - 1];
  if (nextRow_ >= page.height) return false;
  // A `keep` beyond the page's width leaves the rest of `row` untouched.
  if (keep > 0) std::memcpy(row, page.row(nextRow_), std::min(keep, page.width));
  ++nextRow_;
  return true;
}

bool GreyPages::rewind() {
  if (!rewindable_) return false;
  next_ = 0;
  nextRow_ = 0;
  return true;
}
