#include "document/pdf_pages.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-image.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

#include "document/grey_pages.h"
#include "document/grey_picture.h"

namespace {

// Points in an inch, PDF's unit of length.
constexpr double kPointsPerInch = 72.0;

// Rows rendered at a time: a page is rendered in strips of about this many
// bytes, so a page as long as a roll is never held whole, while a receipt's
// page is one strip (Poppler reads the page's content once per strip).
constexpr std::size_t kStripBytes = 1u << 20;

// The longest page, 3276 mm, in rows at `dpi`.
unsigned longestRows(unsigned dpi) { return static_cast<unsigned>(kLongestPageDots * static_cast<double>(dpi) / 203); }

}  // namespace

PdfPages::PdfPages(unsigned headDots, unsigned dpi, std::function<void(const std::string&)> refused,
                   std::function<bool()> canceled)
    : headDots_(headDots ? headDots : 576),
      dpi_(dpi ? dpi : 203),
      refused_(std::move(refused)),
      canceled_(std::move(canceled)) {}

PdfPages::~PdfPages() = default;

bool PdfPages::open(std::vector<unsigned char> bytes, std::string* error) {
  bytes_ = std::move(bytes);
  if (bytes_.empty()) {
    *error = "The PDF document is empty.";
    return false;
  }
  if (bytes_.size() > static_cast<std::size_t>(INT_MAX)) {
    *error = "The PDF document is too large.";
    return false;
  }
  document_.reset(poppler::document::load_from_raw_data(reinterpret_cast<const char*>(bytes_.data()),
                                                         static_cast<int>(bytes_.size())));
  if (!document_) {
    *error = "The file is no PDF document, or it is damaged beyond repair.";
    return false;
  }
  if (document_->is_locked()) {
    *error = "The PDF document is locked with a password; it cannot be printed.";
    return false;
  }
  if (document_->pages() <= 0) {
    *error = "The PDF document has no pages.";
    return false;
  }
  return true;
}

int PdfPages::pageCount() const { return document_ ? document_->pages() : 0; }

bool PdfPages::nextPage(cups_page_header2_t* header) {
  page_.reset();
  strip_ = std::vector<unsigned char>();
  stripRows_ = 0;
  while (document_ && next_ < document_->pages()) {
    if (canceled_ && canceled_()) return false;
    const int index = next_++;
    page_.reset(document_->create_page(index));
    if (!page_) {
      if (refused_) refused_("Page " + std::to_string(index + 1) + " of the PDF document cannot be read.");
      continue;
    }
    // The page as a viewer shows it: its own turn applied, no other.
    poppler::rectf box = page_->page_rect(poppler::crop_box);
    double across = std::fabs(box.width()), down = std::fabs(box.height());
    const poppler::page::orientation_enum turn = page_->orientation();
    if (turn == poppler::page::landscape || turn == poppler::page::seascape) std::swap(across, down);
    if (!(across >= 1 && down >= 1 && across < 1e6 && down < 1e6)) {
      if (refused_) refused_("Page " + std::to_string(index + 1) + " of the PDF document has no size to print.");
      continue;
    }
    // Never enlarged; shrunk to the printable width when wider.
    resolution_ = std::min(static_cast<double>(dpi_), headDots_ * kPointsPerInch / across);
    width_ = std::clamp(static_cast<unsigned>(std::lround(across * resolution_ / kPointsPerInch)), 1u, headDots_);
    const double rows = std::ceil(down * resolution_ / kPointsPerInch - 1e-6);
    if (rows > longestRows(dpi_)) {
      if (refused_)
        refused_("Page " + std::to_string(index + 1) + " of the PDF document would print " +
                 std::to_string(std::lround(rows * 25.4 / dpi_)) + " mm long; the longest receipt is 3276 mm.");
      continue;
    }
    height_ = std::max(1u, static_cast<unsigned>(rows));
    row_ = 0;
    describeGreyPage(headDots_, height_, dpi_, 1, header);
    return true;
  }
  page_.reset();
  return false;
}

bool PdfPages::renderStrip(unsigned firstRow) {
  const unsigned rows =
      std::min(height_ - firstRow, std::max(64u, static_cast<unsigned>(kStripBytes / std::max(1u, width_))));
  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_gray8);
  poppler::image image = renderer.render_page(page_.get(), resolution_, resolution_, 0, static_cast<int>(firstRow),
                                              static_cast<int>(width_), static_cast<int>(rows));
  stripFirst_ = firstRow;
  stripRows_ = rows;
  strip_.assign(static_cast<std::size_t>(width_) * rows, 0xFF);
  // A page Poppler could not render prints white: its message went to the log.
  if (!image.is_valid() || image.format() != poppler::image::format_gray8) return false;
  const unsigned copyRows = std::min(rows, static_cast<unsigned>(std::max(0, image.height())));
  const unsigned copyWidth = std::min(width_, static_cast<unsigned>(std::max(0, image.width())));
  const char* data = image.const_data();
  for (unsigned y = 0; y < copyRows; ++y)
    std::memcpy(strip_.data() + static_cast<std::size_t>(y) * width_,
                data + static_cast<std::size_t>(y) * image.bytes_per_row(), copyWidth);
  return true;
}

bool PdfPages::readRow(unsigned char* row, unsigned keep) {
  if (!page_ || row_ >= height_) return false;
  const unsigned y = row_++;
  if (keep == 0) return true;
  keep = std::min(keep, headDots_);
  std::memset(row, 0xFF, keep);
  if (y < stripFirst_ || y >= stripFirst_ + stripRows_) {
    if (canceled_ && canceled_()) return true;  // the job stops at its next band
    renderStrip(y);
  }
  // Centred to a whole byte: a page as wide as the queue's paper, a dot or
  // two narrower than the head's whole bytes, starts at the head's first dot.
  const unsigned left = (headDots_ - width_) / 2 / 8 * 8;
  if (left < keep)
    std::memcpy(row + left, strip_.data() + static_cast<std::size_t>(y - stripFirst_) * width_,
                std::min(width_, keep - left));
  return true;
}

bool PdfPages::rewind() {
  page_.reset();
  strip_ = std::vector<unsigned char>();
  stripRows_ = 0;
  next_ = 0;
  return document_ != nullptr;
}
