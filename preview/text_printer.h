// The printer's text mode: characters in its fonts and styles, tabs,
// alignment and margins, bit images, barcodes and QR codes, laid out line by
// line as a receipt printer does and handed to the paper as rows of dots.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "preview/dot_image.h"
#include "preview/printer_font.h"
#include "preview/stream_parser.h"

namespace preview {

// What one command put on the paper: rows as wide as the paper, and how far
// the paper then moves (at least their height).
struct PrintedRows {
  DotImage rows;
  std::size_t advance = 0;
};

class TextPrinter {
 public:
  explicit TextPrinter(unsigned paperDots);

  // Acts on one command; what it prints goes to `out`.
  void add(const Command& command, std::vector<PrintedRows>* out);
  // Prints what waits in the line buffer, as a cut, a feed or a band does first.
  void flush(std::vector<PrintedRows>* out);
  bool lineEmpty() const { return pieces_.empty(); }
  // Bands print as the filter sends them: at the left edge, unaligned.
  bool plainBands() const { return style_.alignment == 0 && leftMargin_ == 0 && !style_.upsideDown; }

 private:
  struct Piece {
    long x;
    DotImage image;
  };
  struct Style {
    bool fontB = false, emphasised = false, doubleStrike = false, reverse = false, upsideDown = false,
         rotated = false;
    unsigned underline = 0, width = 1, height = 1, spacing = 0, alignment = 0;
  };

  void reset();
  void character(char32_t c, std::vector<PrintedRows>* out);
  void printLine(std::size_t feed, std::vector<PrintedRows>* out);
  void printBlock(const DotImage& image, std::vector<PrintedRows>* out);
  void barcode(const Command& command, std::vector<PrintedRows>* out);
  void qrCode(const Command& command, std::vector<PrintedRows>* out);
  void graphics(const Command& command, std::vector<PrintedRows>* out);
  void bitImage(const Command& command);
  void printMode(unsigned n);
  unsigned areaWidth() const;
  unsigned characterAdvance() const;

  unsigned paperDots_;
  std::shared_ptr<PrinterFont> font_;
  Style style_;
  unsigned lineSpacing_ = 30;
  unsigned leftMargin_ = 0;
  unsigned areaWidth_ = 0;
  unsigned codePage_ = 0;
  unsigned internationalSet_ = 0;
  std::vector<unsigned> tabStops_;  // in dots from the line's start
  unsigned barcodeHeight_ = 162, barcodeModule_ = 3, hriPosition_ = 0;
  bool hriFontB_ = false;
  unsigned qrModule_ = 3, qrLevel_ = 0;
  std::string qrData_;
  DotImage storedGraphics_;
  long cursor_ = 0;  // dots from the start of the print area
  std::vector<Piece> pieces_;
};

}  // namespace preview
