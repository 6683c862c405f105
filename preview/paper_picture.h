// The picture of the paper a printer stream produces: the dots at one pixel
// per dot, beside a margin that marks where the paper is cut, the drawer kicked and the beeper sounded.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "preview/stream_parser.h"
#include "preview/text_printer.h"

namespace preview {

// What a pixel shows; the PNG's palette gives each its colour.
enum class Ink : std::uint8_t { Paper, Dot, Margin, Cut, Drawer, Beep, PageEnd };

struct Rgb {
  std::uint8_t red, green, blue;
};

constexpr bool operator==(Rgb a, Rgb b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// The colour of each ink, in the order of Ink. Only a dot is black.
inline constexpr std::array<Rgb, 7> kInkColours = {{
    {255, 255, 255},  // paper
    {0, 0, 0},        // dot
    {208, 208, 208},  // margin
    {220, 0, 0},      // cut
    {0, 150, 0},      // drawer kick
    {0, 70, 220},     // beep
    {110, 110, 110},  // end of page
}};

constexpr Rgb inkColour(Ink ink) { return kInkColours[static_cast<std::size_t>(ink)]; }

// Pixels left of the paper that hold the marks.
constexpr unsigned kMarginWidth = 20;
// A mark is a block of its ink with a white letter (C, D, B), placed with its
// top at the paper position of its command; marks at one position stack downwards.
constexpr unsigned kMarkWidth = 14;
constexpr unsigned kMarkHeight = 18;
// The paper's width when the stream holds no band: 72 mm at 203 dpi.
constexpr unsigned kDefaultPaperDots = 576;
// Larger pictures are refused rather than allocated; this still holds the
// longest receipt (3276 mm) at 600 dpi and 80 mm.
constexpr std::size_t kMaxPicturePixels = std::size_t{1} << 28;
inline constexpr char kPaperTooLong[] = "tillprint-preview: the paper is too long to draw (over 268435456 pixels)";
static_assert(kMaxPicturePixels == 268435456, "the message names the limit");

struct PaperPicture {
  unsigned width = 0;       // margin and paper
  unsigned height = 0;
  unsigned paperDots = 0;   // paper width: the head's, or eight dots per byte of the widest band
  unsigned dpi = 0;         // the printer's resolution, which the PNG then carries; 0 when not given
  std::vector<Ink> pixels;  // row by row, top first

  Ink at(unsigned x, unsigned y) const { return pixels[std::size_t{y} * width + x]; }
};

// The paper as the commands leave it: bands one under another from the top
// left, text, barcodes and images where text mode prints them, ESC J advancing by its dots, a dashed line across the paper where it is
// cut and a grey tick in the margin where a page ends. With headDots the paper
// is the head's width and the dots of a wider band past it are lost, as on the
// printer; without, it is as wide as the widest band. Nothing when the
// picture would exceed kMaxPicturePixels.
std::optional<PaperPicture> drawPaper(const std::vector<Command>& commands, unsigned headDots = 0);

// The same, fed one command at a time as a stream is read. It keeps only what
// draws (bands, feeds, marks) and stops keeping anything once the paper is
// too long to draw, so its memory stays within the picture's bounds whatever
// the stream. The commands' bytes must outlive it.
class PaperDrawing {
 public:
  explicit PaperDrawing(unsigned headDots = 0) : headDots_(headDots) {}
  PaperDrawing(PaperDrawing&&) = default;

  void add(const Command& command);
  std::optional<PaperPicture> draw() const;
  // The pixels the picture would have now, margin included; it only grows.
  std::size_t pictureSize() const { return height() * (kMarginWidth + paperDots()); }

  struct Band {
    const char* data;
    unsigned bytesPerRow;
    unsigned rows;
    std::size_t top;
  };
  struct Mark {
    CommandKind kind;
    std::size_t position;  // paper row of its command
    std::size_t top;       // lower than position when an earlier mark sits there
  };

 private:
  unsigned paperDots() const;
  std::size_t height() const;
  void addPrinted(std::vector<PrintedRows>* printed);
  TextPrinter& text();

  unsigned headDots_;
  unsigned widestBandBytes_ = 0;
  std::size_t position_ = 0;
  std::size_t markFree_ = 0;  // first row below the marks so far
  bool tooLong_ = false;
  std::vector<Band> bands_;
  std::vector<Mark> marks_;
  std::vector<std::size_t> pageEnds_;
  // Text mode, made at its first command so that a raster job loads no font
  std::unique_ptr<TextPrinter> text_;
  std::deque<std::string> drawnRows_;  // the rows text mode printed, which their bands view
};

}  // namespace preview
