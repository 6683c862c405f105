/*
 * Turns printer commands into rows of dots. add() takes one command at a time and changes a
 * setting, places something on the current line or prints. Characters and bit images wait in
 * pieces_ at the place cursor_ gives, and printLine() composes them into one strip; barcodes, QR
 * codes, stored graphics and bands go through printBlock(), which prints the waiting line first so
 * that the paper keeps the stream's order. Settings carry over from command to command until
 * changed or reset, so commands must arrive in stream order.
 */
#include "preview/text_printer.h"

#include <algorithm>

#include "preview/code_pages.h"
#include "preview/symbol_drawing.h"

namespace preview {

namespace {

// The line spacing after ESC @ and ESC 2, about 3.75 mm at 203 dpi.
constexpr unsigned kDefaultLineSpacing = 30;
// Tab stops after ESC @: every 8 characters of font A.
constexpr unsigned kDefaultTabColumns = 8;
// GS ( k and GS ( L functions.
constexpr unsigned kQrModel = 65, kQrModuleSize = 67, kQrErrorLevel = 69, kQrStore = 80, kQrPrint = 81;
constexpr unsigned kGraphicsStore = 112, kGraphicsPrint = 50;
// A stored raster image larger than this is not kept: far beyond any head.
constexpr std::size_t kMaxGraphicsDots = std::size_t{1} << 24;

// Reads past the end give 0, so callers may look at a parameter of a short command without
// checking its size first. The cast keeps bytes over 127 from turning negative.
unsigned byteAt(std::string_view data, std::size_t i) {
  return i < data.size() ? static_cast<unsigned char>(data[i]) : 0;
}

// 0/48 off, 1/49 on: the switch byte of most style commands.
bool switchedOn(unsigned n) { return (n & 1) != 0; }

// Parameters given as digits ('0'..'3') or as numbers (0..3).
unsigned smallNumber(unsigned n) { return n >= '0' && n <= '9' ? n - '0' : n; }

}  // namespace

// paperDots_ has to be set before reset() runs, which derives the area width and the tab stops
// from it.
TextPrinter::TextPrinter(unsigned paperDots) : paperDots_(paperDots) { reset(); }

// Drops whatever waits in the line buffer without printing it. The paper width and the loaded font
// stay.
void TextPrinter::reset() {
  style_ = Style{};
  lineSpacing_ = kDefaultLineSpacing;
  leftMargin_ = 0;
  areaWidth_ = paperDots_;
  codePage_ = 0;
  internationalSet_ = 0;
  tabStops_.clear();
  // Stops lie 96 dots apart (8 times 12) and short of the paper's edge: 576 dots give 96, 192,
  // 288, 384 and 480.
  for (unsigned stop = kDefaultTabColumns * 12; stop < paperDots_; stop += kDefaultTabColumns * 12) {
    tabStops_.push_back(stop);
  }
  barcodeHeight_ = 162;
  barcodeModule_ = 3;
  hriPosition_ = 0;
  hriFontB_ = false;
  qrModule_ = 3;
  qrLevel_ = 0;
  qrData_.clear();
  storedGraphics_ = DotImage();
  cursor_ = 0;
  pieces_.clear();
}

// The margin and width commands store their values unchecked; they are fitted to the paper here,
// at each use, so the two may come in either order. On 576 dots a margin of 100 leaves 476 of a
// full-width area, and a margin of 600 still leaves 1, so the area is never empty.
unsigned TextPrinter::areaWidth() const {
  unsigned margin = std::min(leftMargin_, paperDots_);
  return std::max(1u, std::min(areaWidth_, paperDots_ - margin));
}

// Spacing is widened along with the character: font A with spacing 2 at double width advances (12
// + 2) * 2 = 28 dots.
unsigned TextPrinter::characterAdvance() const {
  unsigned cell = style_.rotated ? 24 : (style_.fontB ? 9 : 12);
  return (cell + style_.spacing) * style_.width;
}

// Sets all five styles at once, so a clear bit switches its style off: n = 48 gives double width
// and height and ends font B, emphasis and underline. Double strike, reverse and rotation are left
// alone.
void TextPrinter::printMode(unsigned n) {
  style_.fontB = n & 1;
  style_.emphasised = n & 8;
  style_.height = n & 16 ? 2 : 1;
  style_.width = n & 32 ? 2 : 1;
  style_.underline = n & 128 ? 1 : 0;
}

// The order of the steps matters: spacing is added before underline and reverse so both cover it,
// and scaling comes last so that it thickens the underline too.
void TextPrinter::character(char32_t c, std::vector<PrintedRows>* out) {
  // The font is made at first need and kept, even across reset().
  if (!font_) font_ = std::make_shared<PrinterFont>();
  DotImage glyph = font_->cell(c == U'\uFFFD' ? U'?' : c, style_.fontB);
  if (style_.emphasised || style_.doubleStrike) {
    DotImage bold = glyph;
    // The glyph is stamped over its own copy one dot to the right, which thickens the strokes
    // without widening the cell. Emphasis and double strike together look like either alone.
    stamp(&bold, glyph, 1, 0);
    glyph = bold;
  }
  if (style_.rotated) glyph = rotatedQuarter(glyph);
  DotImage cell(glyph.width + style_.spacing, glyph.height);
  stamp(&cell, glyph, 0, 0);
  // Underlines run under the character's spacing too; rotated characters have none.
  if (!style_.rotated) {
    for (unsigned row = 0; row < style_.underline && row < cell.height; ++row) {
      for (unsigned x = 0; x < cell.width; ++x) cell.set(x, cell.height - 1 - row);
    }
  }
  if (style_.reverse) {
    for (std::uint8_t& dot : cell.dots) dot = !dot;
  }
  cell = scaled(cell, style_.width, style_.height);
  // A character that would cross the right edge prints the line first: in 576 dots 48 characters
  // of 12 fit exactly and the 49th wraps. At cursor 0 there is no wrap, so a character wider than
  // the area does not feed an empty line before itself.
  if (cursor_ > 0 && cursor_ + static_cast<long>(cell.width) > static_cast<long>(areaWidth())) {
    printLine(lineSpacing_, out);
  }
  pieces_.push_back({cursor_, std::move(cell)});
  // The width is read back from the stored piece because cell has been moved from.
  cursor_ += static_cast<long>(pieces_.back().image.width);
}

// Alignment and upside-down are read here, so the values in force when the line prints govern all
// of it, while character styles were fixed as each character was added.
void TextPrinter::printLine(std::size_t feed, std::vector<PrintedRows>* out) {
  // An empty line still moves the paper by the feed and returns the cursor to the start.
  if (pieces_.empty()) {
    out->push_back({DotImage(), feed});
    cursor_ = 0;
    return;
  }
  unsigned height = 0;
  long used = 0;
  for (const Piece& piece : pieces_) {
    height = std::max(height, piece.image.height);
    // The right edge of the furthest piece, so gaps left by tabs count towards the width that is
    // aligned.
    used = std::max(used, piece.x + static_cast<long>(piece.image.width));
  }
  unsigned area = areaWidth();
  DotImage line(area, height);
  long shift = 0;
  // With 240 of 576 dots used, centring shifts by 168 and right alignment by 336. A line as wide
  // as the area or wider is not shifted.
  if (used < static_cast<long>(area) && style_.alignment == 1) shift = (static_cast<long>(area) - used) / 2;
  if (used < static_cast<long>(area) && style_.alignment == 2) shift = static_cast<long>(area) - used;
  // Characters of different heights stand on one base line.
  for (const Piece& piece : pieces_) {
    stamp(&line, piece.image, piece.x + shift, static_cast<long>(height - piece.image.height));
  }
  // Turned before the margin is applied, so the line is mirrored within the print area and not
  // across the whole paper.
  if (style_.upsideDown) line = rotatedHalf(line);
  // The feed includes the line's own height: 24 rows at spacing 30 advance 30, while 48 rows
  // advance 48 so that the next line cannot overlap them.
  PrintedRows printed{DotImage(paperDots_, height), std::max<std::size_t>(height, feed)};
  stamp(&printed.rows, line, leftMargin_, 0);
  out->push_back(std::move(printed));
  pieces_.clear();
  cursor_ = 0;
}

// Unlike printLine(), adds nothing to out when no piece waits. With feed 0 the paper moves just
// the line's height.
void TextPrinter::flush(std::vector<PrintedRows>* out) {
  if (!pieces_.empty()) printLine(0, out);
}

// The waiting line is printed even if the image turns out to have no rows.
void TextPrinter::printBlock(const DotImage& image, std::vector<PrintedRows>* out) {
  flush(out);
  if (image.height == 0) return;
  unsigned area = areaWidth();
  long x = 0;
  // The width test also keeps the unsigned subtraction from wrapping.
  if (image.width < area && style_.alignment == 1) x = (area - image.width) / 2;
  if (image.width < area && style_.alignment == 2) x = area - image.width;
  PrintedRows printed{DotImage(paperDots_, image.height), image.height};
  stamp(&printed.rows, style_.upsideDown ? rotatedHalf(image) : image, leftMargin_ + x, 0);
  out->push_back(std::move(printed));
}

// Data runs column by column, top dot in the high bit: in a 24-dot mode, row 10 is bit 0x20 of the
// column's second byte. The image joins the line like a character, without a wrap check, and
// prints with it.
void TextPrinter::bitImage(const Command& command) {
  unsigned m = command.parameter(0);
  std::string_view data = commandData(command);
  unsigned bytesPerColumn = m >= 32 ? 3 : 1;
  unsigned columns = static_cast<unsigned>(data.size() / bytesPerColumn);
  DotImage image(columns, 8 * bytesPerColumn);
  for (unsigned x = 0; x < columns; ++x) {
    for (unsigned y = 0; y < image.height; ++y) {
      if (byteAt(data, std::size_t{x} * bytesPerColumn + y / 8) & (0x80u >> (y % 8))) image.set(x, y);
    }
  }
  // Single density doubles each column; the 8-dot modes print each dot three rows tall.
  image = scaled(image, m == 0 || m == 32 ? 2 : 1, m < 32 ? 3 : 1);
  pieces_.push_back({cursor_, std::move(image)});
  cursor_ += static_cast<long>(pieces_.back().image.width);
}

void TextPrinter::barcode(const Command& command, std::vector<PrintedRows>* out) {
  unsigned m = command.parameter(0);
  std::string_view data = commandData(command);
  // Cuts the closing NUL of the first form or the leading count byte of the other; both need data
  // to hold at least that byte.
  data = m <= 6 ? data.substr(0, data.size() - 1) : data.substr(1);
  std::string text, why;
  std::optional<DotImage> bars = barcodeBars(m, data, barcodeModule_, barcodeHeight_, &text, &why);
  if (!bars) return;  // a printer prints nothing for data its system refuses
  if (hriPosition_ == 0) {
    printBlock(*bars, out);
    return;
  }
  if (!font_) font_ = std::make_shared<PrinterFont>();
  unsigned cellWidth = font_->cellWidth(hriFontB_), cellHeight = font_->cellHeight(hriFontB_);
  DotImage line(static_cast<unsigned>(text.size()) * cellWidth, cellHeight);
  for (std::size_t i = 0; i < text.size(); ++i) {
    stamp(&line, font_->cell(static_cast<unsigned char>(text[i]), hriFontB_), static_cast<long>(i * cellWidth), 0);
  }
  bool above = hriPosition_ == 1 || hriPosition_ == 3, below = hriPosition_ == 2 || hriPosition_ == 3;
  unsigned width = std::max(bars->width, line.width);
  DotImage image(width, bars->height + (above ? cellHeight : 0) + (below ? cellHeight : 0));
  // Text and bars are each centred in the wider of the two: bars of 200 dots under text of 240
  // start at 20.
  long textX = (static_cast<long>(width) - static_cast<long>(line.width)) / 2;
  long barsX = (static_cast<long>(width) - static_cast<long>(bars->width)) / 2;
  if (above) stamp(&image, line, textX, 0);
  stamp(&image, *bars, barsX, above ? cellHeight : 0);
  if (below) stamp(&image, line, textX, static_cast<long>(image.height - cellHeight));
  printBlock(image, out);
}

// Size, level and data arrive in separate commands and are kept, so one stored text can be printed
// repeatedly. Values out of range leave the earlier setting.
void TextPrinter::qrCode(const Command& command, std::vector<PrintedRows>* out) {
  std::string_view data = commandData(command);
  // cn 49 is the QR code; the other 2D symbols are listed only.
  if (byteAt(data, 0) != 49) return;
  switch (byteAt(data, 1)) {
    case kQrModuleSize:
      if (byteAt(data, 2) >= 1 && byteAt(data, 2) <= 16) qrModule_ = byteAt(data, 2);
      break;
    case kQrErrorLevel:
      if (byteAt(data, 2) >= 48 && byteAt(data, 2) <= 51) qrLevel_ = byteAt(data, 2) - 48;
      break;
    case kQrStore:
      // The data follows three leading bytes; the min keeps substr from throwing on a shorter
      // command.
      qrData_ = std::string(data.substr(std::min<std::size_t>(3, data.size())));
      break;
    case kQrPrint: {
      std::string why;
      if (qrData_.empty()) return;
      if (std::optional<DotImage> symbol = qrSymbol(qrData_, qrModule_, qrLevel_, &why)) printBlock(*symbol, out);
      break;
    }
    case kQrModel:
    default:
      break;
  }
}

// Storing and printing are separate commands. An image refused here leaves the one stored before
// in place.
void TextPrinter::graphics(const Command& command, std::vector<PrintedRows>* out) {
  std::string_view data = commandData(command);
  unsigned fn = byteAt(data, 1);
  if (fn == kGraphicsPrint || fn == 2) {
    printBlock(storedGraphics_, out);
    return;
  }
  // m fn a bx by c xL xH yL yH, then the rows; monochrome (a 48) only.
  if (fn != kGraphicsStore || data.size() < 10 || byteAt(data, 2) != 48) return;
  unsigned sx = byteAt(data, 3) == 2 ? 2 : 1, sy = byteAt(data, 4) == 2 ? 2 : 1;
  unsigned width = byteAt(data, 6) + 256 * byteAt(data, 7), height = byteAt(data, 8) + 256 * byteAt(data, 9);
  std::size_t bytesPerRow = (width + 7) / 8;
  // Checked before the image is allocated, and multiplied as size_t so that large sides cannot
  // overflow. The limit applies to the size before scaling.
  if (std::size_t{width} * height > kMaxGraphicsDots || data.size() < 10 + bytesPerRow * height) return;
  DotImage image(width, height);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      if (byteAt(data, 10 + y * bytesPerRow + x / 8) & (0x80u >> (x % 8))) image.set(x, y);
    }
  }
  storedGraphics_ = scaled(image, sx, sy);
}

// n is the first parameter byte, or 0 for commands whose table row has none.
void TextPrinter::add(const Command& command, std::vector<PrintedRows>* out) {
  unsigned n = command.entry->parameterBytes ? command.parameter(0) : 0;
  switch (command.kind()) {
    case CommandKind::Initialise:
      reset();
      break;
    case CommandKind::Text:
      for (unsigned char b : command.bytes) character(characterFor(codePage_, internationalSet_, b), out);
      break;
    case CommandKind::LineFeed:
      printLine(lineSpacing_, out);
      break;
    case CommandKind::PrintPage:
      flush(out);
      break;
    case CommandKind::FeedLines:
      printLine(std::size_t{n} * lineSpacing_, out);
      break;
    case CommandKind::Feed:
      printLine(n, out);
      break;
    case CommandKind::Tab: {
      // upper_bound finds a stop strictly right of the cursor, so a tab at 96 goes on to 192. With
      // no further stop inside the area the cursor stays.
      auto stop = std::upper_bound(tabStops_.begin(), tabStops_.end(), static_cast<unsigned>(std::max(0L, cursor_)));
      if (stop != tabStops_.end() && *stop < areaWidth()) cursor_ = *stop;
      break;
    }
    case CommandKind::CharacterSpacing:
      style_.spacing = n;
      break;
    case CommandKind::PrintMode:
      printMode(n);
      break;
    case CommandKind::AbsolutePosition: {
      unsigned at = n + 256 * command.parameter(1);
      if (at < areaWidth()) cursor_ = at;
      break;
    }
    case CommandKind::RelativePosition: {
      // The cast makes the distance signed: bytes F6 FF are 65526, which becomes -10. A move that
      // would leave the area is ignored.
      auto by = static_cast<std::int16_t>(n + 256 * command.parameter(1));
      if (cursor_ + by >= 0 && cursor_ + by < static_cast<long>(areaWidth())) cursor_ += by;
      break;
    }
    case CommandKind::Underline:
      style_.underline = std::min(2u, smallNumber(n));
      break;
    case CommandKind::DefaultLineSpacing:
      lineSpacing_ = kDefaultLineSpacing;
      break;
    case CommandKind::LineSpacing:
      lineSpacing_ = n;
      break;
    case CommandKind::TabStops: {
      std::string_view stops = commandData(command);
      tabStops_.clear();
      // Leaves out the closing NUL; writing i + 1 avoids wrapping below zero on empty data.
      for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        // Columns become dots with the style in force now, so later font or size changes do not
        // move the stops.
        unsigned at = static_cast<unsigned char>(stops[i]) * characterAdvance();
        // Stops come in rising order; one that does not ends the list.
        if (!tabStops_.empty() && at <= tabStops_.back()) break;
        tabStops_.push_back(at);
      }
      break;
    }
    case CommandKind::Emphasised:
      style_.emphasised = switchedOn(n);
      break;
    case CommandKind::DoubleStrike:
      style_.doubleStrike = switchedOn(n);
      break;
    case CommandKind::Font:
      style_.fontB = smallNumber(n) == 1;
      break;
    case CommandKind::InternationalSet:
      internationalSet_ = n;
      break;
    case CommandKind::CodePage:
      codePage_ = n;
      break;
    case CommandKind::Rotate:
      style_.rotated = smallNumber(n) == 1 || smallNumber(n) == 2;
      break;
    case CommandKind::Alignment:
      if (smallNumber(n) <= 2) style_.alignment = smallNumber(n);
      break;
    case CommandKind::UpsideDown:
      style_.upsideDown = switchedOn(n);
      break;
    case CommandKind::CharacterSize:
      // The high digit widens and the low one heightens, each from 1 to 8: n = 0x11 doubles both.
      style_.width = ((n >> 4) & 7) + 1;
      style_.height = (n & 7) + 1;
      break;
    case CommandKind::Reverse:
      style_.reverse = switchedOn(n);
      break;
    case CommandKind::LeftMargin:
      leftMargin_ = n + 256 * command.parameter(1);
      break;
    case CommandKind::AreaWidth:
      areaWidth_ = n + 256 * command.parameter(1);
      break;
    case CommandKind::BitImage:
      bitImage(command);
      break;
    case CommandKind::Band: {
      unsigned m = smallNumber(n);
      DotImage image(bandBytesPerRow(command) * 8, bandRows(command));
      std::string_view data = bandData(command);
      for (unsigned y = 0; y < image.height; ++y) {
        for (unsigned x = 0; x < image.width; ++x) {
          if (byteAt(data, std::size_t{y} * bandBytesPerRow(command) + x / 8) & (0x80u >> (x % 8))) image.set(x, y);
        }
      }
      // Bit 0 of m doubles the width and bit 1 the height, so 3 doubles both.
      printBlock(scaled(image, m & 1 ? 2 : 1, m & 2 ? 2 : 1), out);
      break;
    }
    case CommandKind::Barcode:
      barcode(command, out);
      break;
    case CommandKind::BarcodeHeight:
      if (n) barcodeHeight_ = n;
      break;
    case CommandKind::BarcodeWidth:
      if (n >= 1 && n <= 6) barcodeModule_ = n;
      break;
    case CommandKind::HriPosition:
      if (smallNumber(n) <= 3) hriPosition_ = smallNumber(n);
      break;
    case CommandKind::HriFont:
      hriFontB_ = smallNumber(n) == 1;
      break;
    case CommandKind::QrCode:
      qrCode(command, out);
      break;
    case CommandKind::Graphics:
      graphics(command, out);
      break;
    // Kinds without a case, such as a cut or a carriage return, print nothing here and leave the
    // waiting line as it is.
    default:
      break;
  }
}

}  // namespace preview
