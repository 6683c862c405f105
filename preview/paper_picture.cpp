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

struct PlacedBand {
  const Command* band;
  std::size_t top;
};

struct PlacedMark {
  const MarkStyle* style;
  std::size_t position;  // paper row of its command
  std::size_t top;       // lower than position when an earlier mark sits there
};

// Where everything lands, worked out before any pixel is drawn so that the
// picture's size is known and checked first.
struct Layout {
  unsigned paperBytes = 0;
  std::size_t height = 1;
  std::vector<PlacedBand> bands;
  std::vector<PlacedMark> marks;
  std::vector<std::size_t> pageEnds;
};

Layout layOut(const std::vector<Command>& commands) {
  Layout layout;
  std::size_t position = 0;
  std::size_t markFree = 0;  // first row below the marks so far
  for (const Command& command : commands) {
    switch (command.kind()) {
      case CommandKind::Band:
        layout.paperBytes = std::max(layout.paperBytes, bandBytesPerRow(command));
        layout.bands.push_back({&command, position});
        position += bandRows(command);
        break;
      case CommandKind::Feed:
        position += command.parameter(0);
        break;
      case CommandKind::EndOfPage:
        layout.pageEnds.push_back(position);
        break;
      default:
        if (const MarkStyle* style = markStyle(command.kind())) {
          std::size_t top = std::max(position, markFree);
          layout.marks.push_back({style, position, top});
          markFree = top + kMarkHeight + kMarkGap;
        }
    }
  }
  layout.height = std::max(layout.height, position);
  if (!layout.marks.empty()) layout.height = std::max(layout.height, layout.marks.back().top + kMarkHeight);
  return layout;
}

}  // namespace

std::optional<PaperPicture> drawPaper(const std::vector<Command>& commands) {
  Layout layout = layOut(commands);
  unsigned paperDots = layout.paperBytes ? layout.paperBytes * 8 : kDefaultPaperDots;
  std::size_t width = kMarginWidth + paperDots;
  if (layout.height > kMaxPicturePixels / width) return std::nullopt;

  PaperPicture picture;
  picture.width = static_cast<unsigned>(width);
  picture.height = static_cast<unsigned>(layout.height);
  picture.paperDots = paperDots;
  picture.pixels.assign(width * layout.height, Ink::Paper);
  auto set = [&](std::size_t x, std::size_t y, Ink ink) { picture.pixels[y * width + x] = ink; };
  // Cuts and page ends at the very end of the paper show on its last row.
  auto row = [&](std::size_t position) { return std::min(position, layout.height - 1); };

  for (std::size_t y = 0; y < layout.height; ++y) {
    for (std::size_t x = 0; x < kMarginWidth; ++x) set(x, y, Ink::Margin);
  }
  for (std::size_t position : layout.pageEnds) {
    for (std::size_t x = 0; x < kMarginWidth; ++x) set(x, row(position), Ink::PageEnd);
  }
  for (const PlacedBand& placed : layout.bands) {
    std::string_view data = bandData(*placed.band);
    std::size_t bytesPerRow = bandBytesPerRow(*placed.band);
    for (std::size_t i = 0; i < data.size(); ++i) {
      unsigned byte = static_cast<unsigned char>(data[i]);
      std::size_t y = placed.top + i / bytesPerRow;
      std::size_t x = kMarginWidth + 8 * (i % bytesPerRow);
      for (unsigned bit = 0; bit < 8; ++bit) {
        if (byte & (0x80u >> bit)) set(x + bit, y, Ink::Dot);
      }
    }
  }
  for (const PlacedMark& mark : layout.marks) {
    if (mark.style->kind == CommandKind::Cut) {
      std::size_t y = row(mark.position);
      for (std::size_t dot = 0; dot < paperDots; ++dot) {
        // The line never hides a dot, so the dots stay readable under it.
        if (dot % kDashPeriod < kDashLength && picture.at(kMarginWidth + dot, y) == Ink::Paper) {
          set(kMarginWidth + dot, y, Ink::Cut);
        }
      }
    }
    for (unsigned y = 0; y < kMarkHeight; ++y) {
      for (unsigned x = 0; x < kMarkWidth; ++x) {
        unsigned gx = (x - kGlyphInset) / kGlyphScale, gy = (y - kGlyphInset) / kGlyphScale;
        bool letter = x >= kGlyphInset && y >= kGlyphInset && gx < 5 && gy < 7 && mark.style->letter[gy][gx] == '#';
        set(kMarkLeft + x, mark.top + y, letter ? Ink::Paper : mark.style->ink);
      }
    }
  }
  return picture;
}

}  // namespace preview
