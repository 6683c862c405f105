#include "preview/paper_picture.h"

#include <algorithm>

namespace preview {

namespace {

constexpr unsigned kMarkLeft = 3;
constexpr unsigned kMarkGap = 2;  // between marks stacked at one position
constexpr unsigned kGlyphScale = 2;
constexpr unsigned kGlyphInset = (kMarkWidth - 5 * kGlyphScale) / 2;
// The cut line: dashes of 6 paper dots with gaps of 4.
constexpr unsigned kDashLength = 6;
constexpr unsigned kDashPeriod = 10;

static_assert(kMarkLeft + kMarkWidth < kMarginWidth, "a mark must fit the margin");
static_assert(kGlyphInset * 2 + 7 * kGlyphScale == kMarkHeight, "a letter sits centred on its mark");

// Each mark's letter, 5 x 7, drawn in white on a block of the mark's ink.
struct MarkStyle {
  CommandKind kind;
  Ink ink;
  const char* letter[7];
};

constexpr MarkStyle kMarkStyles[] = {
    {CommandKind::Cut, Ink::Cut, {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {CommandKind::DrawerKick, Ink::Drawer, {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {CommandKind::Beep, Ink::Beep, {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
};

const MarkStyle* markStyle(CommandKind kind) {
  // Both drawer pulses open the drawer alike.
  if (kind == CommandKind::DrawerPulseNow) kind = CommandKind::DrawerKick;
  for (const MarkStyle& style : kMarkStyles) {
    if (style.kind == kind) return &style;
  }
  return nullptr;
}

}  // namespace

unsigned PaperDrawing::paperDots() const {
  if (headDots_) return headDots_;
  return widestBandBytes_ ? widestBandBytes_ * 8 : kDefaultPaperDots;
}

std::size_t PaperDrawing::height() const {
  std::size_t rows = std::max<std::size_t>(1, position_);
  if (!marks_.empty()) rows = std::max(rows, marks_.back().top + kMarkHeight);
  return rows;
}

TextPrinter& PaperDrawing::text() {
  // Text is laid out on the head's width, or a 72 mm roll's when it is not given.
  if (!text_) text_ = std::make_unique<TextPrinter>(headDots_ ? headDots_ : kDefaultPaperDots);
  return *text_;
}

void PaperDrawing::addPrinted(std::vector<PrintedRows>* printed) {
  for (PrintedRows& rows : *printed) {
    if (rows.rows.height) {
      drawnRows_.push_back(packedRows(rows.rows));
      unsigned bytesPerRow = (rows.rows.width + 7) / 8;
      widestBandBytes_ = std::max(widestBandBytes_, bytesPerRow);
      bands_.push_back({drawnRows_.back().data(), bytesPerRow, rows.rows.height, position_});
    }
    position_ += rows.advance;
  }
  printed->clear();
}

void PaperDrawing::add(const Command& command) {
  if (tooLong_) return;
  std::vector<PrintedRows> printed;
  // A printer prints the line it holds before it cuts, feeds by dots or prints a band.
  bool textWaits = text_ && !text_->lineEmpty();
  switch (command.kind()) {
    case CommandKind::Band: {
      unsigned m = command.parameter(0);
      // The filter's bands, unscaled at the left edge, keep their true dot grid and width.
      if ((m == 0 || m == '0') && (!text_ || text_->plainBands())) {
        if (textWaits) text_->flush(&printed);
        addPrinted(&printed);
        widestBandBytes_ = std::max(widestBandBytes_, bandBytesPerRow(command));
        bands_.push_back({bandData(command).data(), bandBytesPerRow(command), bandRows(command), position_});
        position_ += bandRows(command);
      } else {
        text().add(command, &printed);
        addPrinted(&printed);
      }
      break;
    }
    case CommandKind::Feed:
      if (textWaits) {
        text_->add(command, &printed);
        addPrinted(&printed);
      } else {
        position_ += command.parameter(0);
      }
      break;
    case CommandKind::EndOfPage:
      if (textWaits) text_->flush(&printed);
      addPrinted(&printed);
      pageEnds_.push_back(position_);
      break;
    default:
      if (markStyle(command.kind())) {
        if (textWaits) text_->flush(&printed);
        addPrinted(&printed);
        std::size_t top = std::max(position_, markFree_);
        marks_.push_back({command.kind(), position_, top});
        markFree_ = top + kMarkHeight + kMarkGap;
      } else if (command.kind() == CommandKind::Initialise) {
        if (text_) text_->add(command, &printed);
      } else if (command.kind() != CommandKind::StartOfPage && command.kind() != CommandKind::Unreadable) {
        text().add(command, &printed);
        addPrinted(&printed);
      }
  }
  // The paper only grows, in length and width: once too long to draw it stays
  // so, and nothing more needs keeping.
  if (height() > kMaxPicturePixels / (kMarginWidth + paperDots())) {
    tooLong_ = true;
    bands_ = {};
    marks_ = {};
    pageEnds_ = {};
    drawnRows_ = {};
  }
}

std::optional<PaperPicture> PaperDrawing::draw() const {
  if (tooLong_) return std::nullopt;
  unsigned dots = paperDots();
  std::size_t width = kMarginWidth + dots;
  std::size_t rows = height();

  PaperPicture picture;
  picture.width = static_cast<unsigned>(width);
  picture.height = static_cast<unsigned>(rows);
  picture.paperDots = dots;
  picture.pixels.assign(width * rows, Ink::Paper);
  auto set = [&](std::size_t x, std::size_t y, Ink ink) { picture.pixels[y * width + x] = ink; };
  // Cuts and page ends at the very end of the paper show on its last row.
  auto row = [&](std::size_t position) { return std::min(position, rows - 1); };

  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < kMarginWidth; ++x) set(x, y, Ink::Margin);
  }
  for (std::size_t position : pageEnds_) {
    for (std::size_t x = 0; x < kMarginWidth; ++x) set(x, row(position), Ink::PageEnd);
  }
  for (const Band& band : bands_) {
    std::size_t size = std::size_t{band.bytesPerRow} * band.rows;
    for (std::size_t i = 0; i < size; ++i) {
      unsigned byte = static_cast<unsigned char>(band.data[i]);
      std::size_t y = band.top + i / band.bytesPerRow;
      std::size_t dot = 8 * (i % band.bytesPerRow);
      for (unsigned bit = 0; bit < 8 && dot + bit < dots; ++bit) {
        if (byte & (0x80u >> bit)) set(kMarginWidth + dot + bit, y, Ink::Dot);
      }
    }
  }
  for (const Mark& mark : marks_) {
    const MarkStyle* style = markStyle(mark.kind);
    if (mark.kind == CommandKind::Cut) {
      std::size_t y = row(mark.position);
      for (std::size_t dot = 0; dot < dots; ++dot) {
        // The line never hides a dot, so the dots stay readable under it.
        if (dot % kDashPeriod < kDashLength && picture.at(kMarginWidth + dot, y) == Ink::Paper) {
          set(kMarginWidth + dot, y, Ink::Cut);
        }
      }
    }
    for (unsigned y = 0; y < kMarkHeight; ++y) {
      for (unsigned x = 0; x < kMarkWidth; ++x) {
        unsigned gx = (x - kGlyphInset) / kGlyphScale, gy = (y - kGlyphInset) / kGlyphScale;
        bool letter = x >= kGlyphInset && y >= kGlyphInset && gx < 5 && gy < 7 && style->letter[gy][gx] == '#';
        set(kMarkLeft + x, mark.top + y, letter ? Ink::Paper : style->ink);
      }
    }
  }
  return picture;
}

std::optional<PaperPicture> drawPaper(const std::vector<Command>& commands, unsigned headDots) {
  PaperDrawing drawing(headDots);
  for (const Command& command : commands) drawing.add(command);
  return drawing.draw();
}

}  // namespace preview
