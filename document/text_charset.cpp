/*
 * Picks a charset name out of a MIME type, tells whether iconv knows it, and converts whole texts
 * to UTF-8 through iconv in one go. Names come from the job, so they pass through shownCharset
 * before they go into an error sentence. The Windows-1252 table serves the separate byte-by-byte
 * path of layOutText and has no part in the iconv conversion. Nothing is kept between calls.
 */
#include "document/text_charset.h"

#include <iconv.h>
#include <strings.h>

#include <cerrno>
#include <cctype>
#include <cstring>

namespace {

// 0x80 to 0x9F in Windows-1252; 0 where it has no character.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

}  // namespace

std::string shownCharset(const std::string& name) {
  std::string shown;
  for (char c : name.substr(0, 40))
    shown.push_back(std::strchr("-_.:()", c) || std::isalnum(static_cast<unsigned char>(c)) ? c : '?');
  return shown;
}


std::string charsetOf(const char* contentType, const char* fallback) {
  if (contentType) {
    const char* parameter = strcasestr(contentType, "charset=");
    if (parameter) {
      // Skips the 8 characters of "charset=". From charset="utf-8"; x=y the cut at the semicolon
      // leaves "utf-8" in its quotes, and the next step takes those off.
      std::string name = parameter + 8;
      name = name.substr(0, name.find_first_of("; \t"));
      // The size check matters for a lone quote, which is both front and back: size() - 2 would
      // wrap around.
      if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
      if (!name.empty()) return name;
    }
  }
  return fallback ? fallback : "";
}

bool isUtf8Charset(const std::string& charset) {
  for (const char* name : {"", "utf-8", "utf8", "us-ascii", "ascii", "ansi_x3.4-1968"}) {
    if (strcasecmp(charset.c_str(), name) == 0) return true;
  }
  return false;
}

bool charsetKnown(const std::string& charset) {
  iconv_t convert = iconv_open("UTF-8", charset.c_str());
  if (convert == reinterpret_cast<iconv_t>(-1)) return false;
  iconv_close(convert);
  return true;
}

bool textToUtf8(const std::vector<unsigned char>& text, const std::string& charset, std::vector<unsigned char>* utf8,
                std::string* error) {
  iconv_t convert = iconv_open("UTF-8", charset.c_str());
  if (convert == reinterpret_cast<iconv_t>(-1)) {
    *error = "The text's character set \"" + shownCharset(charset) + "\" is not one this system can read.";
    return false;
  }
  // UTF-8 takes at most four bytes a character, and every charset at least one.
  utf8->assign(text.size() * 4 + 4, 0);
  char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(text.data()));
  size_t inLeft = text.size();
  char* out = reinterpret_cast<char*>(utf8->data());
  size_t outLeft = utf8->size();
  // The second call, without input, makes iconv put out whatever it still holds and end in its
  // initial state.
  bool done = iconv(convert, &in, &inLeft, &out, &outLeft) != static_cast<size_t>(-1) &&
              iconv(convert, nullptr, nullptr, &out, &outLeft) != static_cast<size_t>(-1);
  // Saved first, since iconv_close may change errno.
  int why = errno;
  iconv_close(convert);
  if (!done) {
    // iconv leaves inLeft at the bytes not yet converted, so 10 bytes with 4 left name byte 6,
    // counted from 0.
    std::size_t at = text.size() - inLeft;
    *error = "The text is not in the character set it names (" + shownCharset(charset) + "): " +
             (why == EINVAL ? std::string("it ends inside a character") : "byte " + std::to_string(at) + " is none of its characters") + ".";
    return false;
  }
  // Cuts the unused tail: two Windows-1252 bytes that become 3 bytes of UTF-8 leave 9 of the 12
  // allotted.
  utf8->resize(utf8->size() - outLeft);
  return true;
}

char32_t windows1252High(unsigned char byte) {
  // 0x80 takes entry 0, U+20AC; 0x81 finds a 0 and comes back as 0x81, as does a byte outside the
  // range.
  char16_t c = byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : 0;
  return c ? c : byte;
}
