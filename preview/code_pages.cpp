#include "preview/code_pages.h"

#include <iconv.h>

#include <array>
#include <map>
#include <mutex>

namespace preview {

namespace {

struct CodePage {
  unsigned n;
  const char* iconvName;
};

// ESC t n and the name Debian's iconv knows its table by. Katakana (1) has no
// single-byte iconv table: its half-width katakana at A1-DF are those of
// Shift JIS, and its graphic characters elsewhere are not drawn.
constexpr CodePage kCodePages[] = {
    {0, "CP437"},   {1, "SJIS"},    {2, "CP850"},   {3, "CP860"},   {4, "CP863"},       {5, "CP865"},
    {13, "CP857"},  {14, "CP737"},  {15, "ISO-8859-7"}, {16, "CP1252"}, {17, "CP866"}, {18, "CP852"},
    {19, "CP858"},  {32, "CP720"},  {33, "CP775"},  {34, "CP855"},  {35, "CP861"},      {36, "CP862"},
    {37, "CP864"},  {38, "CP869"},  {39, "ISO-8859-2"}, {40, "ISO-8859-15"}, {45, "CP1250"}, {46, "CP1251"},
    {47, "CP1253"}, {48, "CP1254"}, {49, "CP1255"}, {50, "CP1256"}, {51, "CP1257"}, {52, "CP1258"},
};

// ESC R n: the characters at 23 24 40 5B 5C 5D 5E 60 7B 7C 7D 7E for each country.
constexpr unsigned char kVariantBytes[12] = {0x23, 0x24, 0x40, 0x5B, 0x5C, 0x5D, 0x5E, 0x60, 0x7B, 0x7C, 0x7D, 0x7E};
constexpr const char32_t* kInternationalSets[] = {
    U"#$@[\\]^`{|}~",  // 0 USA
    U"#$à°ç§^`éùè¨",   // 1 France
    U"#$§ÄÖÜ^`äöüß",   // 2 Germany
    U"£$@[\\]^`{|}~",  // 3 UK
    U"#$@ÆØÅ^`æøå~",   // 4 Denmark I
    U"#¤ÉÄÖÅÜéäöåü",   // 5 Sweden
    U"#$@°\\é^ùàòèì",  // 6 Italy
    U"₧$@¡Ñ¿^`¨ñ}~",   // 7 Spain I
    U"#$@[¥]^`{|}~",   // 8 Japan
    U"#¤ÉÆØÅÜéæøåü",   // 9 Norway
    U"#$ÉÆØÅÜéæøåü",   // 10 Denmark II
    U"#$á¡Ñ¿é`íñóú",   // 11 Spain II
    U"#$á¡Ñ¿éüíñóú",   // 12 Latin America
    U"#$@[₩]^`{|}~",   // 13 Korea
};

using Table = std::array<char32_t, 128>;

// The upper half of one table, through iconv byte by byte.
Table upperHalf(const char* name) {
  Table table;
  table.fill(U'\uFFFD');
  iconv_t cd = iconv_open("UTF-32LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return table;
  for (unsigned b = 0x80; b < 0x100; ++b) {
    char in[1] = {static_cast<char>(b)};
    unsigned char out[8];
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) != static_cast<std::size_t>(-1) && outLeft == 4) {
      table[b - 0x80] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<unsigned>(out[3]) << 24);
    }
  }
  iconv_close(cd);
  return table;
}

}  // namespace

const char* codePageName(unsigned n) {
  for (const CodePage& page : kCodePages) {
    if (page.n == n) return page.iconvName;
  }
  return nullptr;
}

char32_t characterFor(unsigned n, unsigned set, unsigned char byte) {
  if (byte < 0x80) {
    if (set < sizeof kInternationalSets / sizeof *kInternationalSets) {
      for (unsigned i = 0; i < 12; ++i) {
        if (kVariantBytes[i] == byte) return kInternationalSets[set][i];
      }
    }
    return byte;
  }
  static std::mutex lock;
  static std::map<unsigned, Table> tables;
  const char* name = codePageName(n);
  if (!name) return U'\uFFFD';
  std::lock_guard<std::mutex> hold(lock);
  auto it = tables.find(n);
  if (it == tables.end()) it = tables.emplace(n, upperHalf(name)).first;
  return it->second[byte - 0x80];
}

}  // namespace preview
