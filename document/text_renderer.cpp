/*
 * Draws lines of code points as pure black dots on a grey page, one fixed-width cell a character.
 * TextRenderer::open asks fontconfig for a monospaced font file and loads it in FreeType at the
 * cell's size. drawLine then takes each glyph from a cache that renders it on first use, and
 * places it by the cell's baseline. The FreeType handles and the cache live in Glyphs and last as
 * long as the renderer.
 */
#include "document/text_renderer.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <unordered_map>
#include <vector>

namespace {

// Tried in order: the Debian font the cell is measured for, then whatever
// fontconfig gives for a monospaced face.
const char* const kFontPatterns[] = {"DejaVu Sans Mono:style=Book", "monospace"};


// Gives the path of the first pattern's match that is monospaced, or an empty string when there is
// none.
std::string findFontFile() {
  if (!FcInit()) return "";
  std::string found;
  for (const char* text : kFontPatterns) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(text));
    if (!pattern) continue;
    // FcFontMatch expects both substitutions to have been made on the pattern.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) continue;
    FcChar8* file = nullptr;
    int spacing = 0;
    // fontconfig answers with its nearest font even when the one asked for is absent, so the match
    // itself must say it is monospaced; a proportional face would not fit the fixed cells.
    bool mono = FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch && spacing == FC_MONO;
    // The file name belongs to the match, so it is copied before the match is destroyed.
    if (mono && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) found = reinterpret_cast<char*>(file);
    FcPatternDestroy(match);
    if (!found.empty()) break;
  }
  return found;
}

}  // namespace

struct TextRenderer::Glyphs {
  struct Glyph {
    int left = 0, top = 0;
    unsigned width = 0, rows = 0;
    std::vector<unsigned char> ink;  // width x rows, 1 where the glyph is black
  };
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::unordered_map<char32_t, Glyph> cache;

  // The face goes before the library it was made from. Either may still be null when open failed
  // halfway.
  ~Glyphs() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  // Rendered as one bit a dot with the font's hinting: a thermal head prints
  // dots, and grey edges would only come back as halftone noise.
  const Glyph& glyph(char32_t c) {
    auto it = cache.find(c);
    if (it != cache.end()) return it->second;
    // Entered before loading, so a glyph that fails to load stays cached as an empty one, draws
    // nothing and is not tried again. References into an unordered_map stay valid as it grows.
    Glyph& g = cache[c];
    FT_UInt index = FT_Get_Char_Index(face, c);
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) != 0) return g;
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return g;
    g.left = face->glyph->bitmap_left;
    g.top = face->glyph->bitmap_top;
    g.width = bitmap.width;
    g.rows = bitmap.rows;
    g.ink.resize(static_cast<std::size_t>(g.width) * g.rows);
    for (unsigned y = 0; y < g.rows; ++y) {
      const unsigned char* row = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
      // Unpacks one bit a dot, leftmost in the highest bit: x = 10 is in byte 1, shifted right by
      // 5.
      for (unsigned x = 0; x < g.width; ++x) g.ink[y * g.width + x] = (row[x / 8] >> (7 - x % 8)) & 1;
    }
    return g;
  }
};

const TextCell& textCellFor(int textSize) { return textSize == 9 ? kSmallCell : kNormalCell; }

std::unique_ptr<TextRenderer> TextRenderer::open(const TextCell& cell, std::string* error) {
  std::string file = findFontFile();
  if (file.empty()) {
    *error = "No monospaced font found (Debian package fonts-dejavu-core).";
    return nullptr;
  }
  std::unique_ptr<TextRenderer> renderer(new TextRenderer);
  renderer->fontFile_ = file;
  renderer->cell_ = cell;
  renderer->glyphs_ = std::make_unique<Glyphs>();
  Glyphs& g = *renderer->glyphs_;
  // Each step needs the one before, and || stops at the first failure. Returning then destroys the
  // renderer, and Glyphs frees what was already made.
  if (FT_Init_FreeType(&g.library) != 0 || FT_New_Face(g.library, file.c_str(), 0, &g.face) != 0 ||
      FT_Set_Pixel_Sizes(g.face, 0, cell.emDots) != 0) {
    *error = "The font " + file + " cannot be loaded.";
    return nullptr;
  }
  return renderer;
}

TextRenderer::~TextRenderer() = default;

// `top` is the upper edge of the cell, not the baseline. Only black dots are written, so a glyph
// reaching into its neighbour's cell wipes nothing out there.
void TextRenderer::drawLine(GreyPicture* page, unsigned top, unsigned left, const TextLine& line) {
  for (std::size_t column = 0; column < line.size(); ++column) {
    if (line[column] == U' ') continue;
    const Glyphs::Glyph& g = glyphs_->glyph(line[column]);
    long originX = static_cast<long>(left) + static_cast<long>(column) * cell_.width + g.left;
    // FreeType counts a glyph's top upwards from the baseline: with top 24, baseline 20 and g.top
    // 15 the first row lands on 29.
    long originY = static_cast<long>(top) + static_cast<long>(cell_.baseline) - g.top;
    for (unsigned y = 0; y < g.rows; ++y) {
      long py = originY + y;
      // Signed positions let a glyph that starts above or left of the page be clipped dot by dot.
      if (py < 0 || py >= static_cast<long>(page->height)) continue;
      unsigned char* row = page->row(static_cast<unsigned>(py));
      for (unsigned x = 0; x < g.width; ++x) {
        long px = originX + x;
        if (px >= 0 && px < static_cast<long>(page->width) && g.ink[y * g.width + x]) row[px] = 0;
      }
    }
  }
}
