// The picture and text readers: the printed size of pictures, the mean a
// shrink takes, files that are not what they claim, and text laid out in the
// printer's columns.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/picture_fit.h"
#include "document/picture_reader.h"
#include "document/text_charset.h"
#include "document/text_layout.h"
#include "tests/support/many_scans_jpeg.h"

namespace {

std::vector<unsigned char> pngOf(unsigned width, unsigned height, const std::vector<unsigned char>& grey) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_GRAY;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, grey.data(), 0, nullptr));
  std::vector<unsigned char> bytes(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, grey.data(), 0, nullptr));
  bytes.resize(size);
  return bytes;
}

std::vector<unsigned char> jpegOf(unsigned width, unsigned height, unsigned char level, int orientation = 0) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr errors;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  testsupport::startJpegInMemory(&cinfo, &errors, &out, &size, width, height, 3, JCS_RGB);
  jpeg_start_compress(&cinfo, TRUE);
  if (orientation != 0) {
    // An EXIF block as a camera writes it, big-endian, holding one tag: the orientation.
    const unsigned char exif[] = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                  0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, static_cast<unsigned char>(orientation), 0, 0,
                                  0, 0, 0, 0};
    jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif, sizeof exif);
  }
  std::vector<unsigned char> row(width * 3, level);
  while (cinfo.next_scanline < height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<unsigned char> bytes(out, out + size);
  jpeg_destroy_compress(&cinfo);
  std::free(out);
  return bytes;
}

// A PNG whose header claims a size, with one tiny image chunk: what a
// decompression bomb looks like before it is decoded.
std::vector<unsigned char> pngClaiming(unsigned width, unsigned height) {
  std::vector<unsigned char> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  auto chunk = [&bytes](const char* type, const std::vector<unsigned char>& data) {
    unsigned n = static_cast<unsigned>(data.size());
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<unsigned char>(n >> s));
    std::vector<unsigned char> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    unsigned long crc = crc32(0, body.data(), static_cast<unsigned>(body.size()));
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<unsigned char>(crc >> s));
  };
  std::vector<unsigned char> ihdr;
  for (unsigned v : {width, height})
    for (int s = 24; s >= 0; s -= 8) ihdr.push_back(static_cast<unsigned char>(v >> s));
  ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
  chunk("IEND", {});
  return bytes;
}

TEST(PictureSize, OnePixelADotShrunkOnlyToThePaper) {
  struct Case {
    unsigned width, height, paper, wantWidth, wantHeight;
  } cases[] = {
      {900, 300, 576, 576, 192},   // a wide logo
      {300, 200, 576, 300, 200},   // never enlarged
      {576, 670, 576, 576, 670},   // exactly the paper
      {576, 670, 384, 384, 447},   // 446.67 rounds up
      {577, 10, 576, 576, 10},     // one pixel too wide
      {4000, 3000, 640, 640, 480}, // a photo
      {100000, 1, 576, 576, 1},    // never less than a row
      {1, 30000, 576, 1, 30000},   // tall and narrow: as it is
  };
  for (const Case& c : cases) {
    unsigned w = 0, h = 0;
    fittedSize(c.width, c.height, c.paper, &w, &h);
    EXPECT_EQ(w, c.wantWidth) << c.width << "x" << c.height << " on " << c.paper;
    EXPECT_EQ(h, c.wantHeight) << c.width << "x" << c.height << " on " << c.paper;
  }
}

TEST(PictureShrink, EachDotIsTheMeanOfThePixelsItCovers) {
  // 4 x 2 of black and white columns halved: every dot covers one black and
  // one white pixel in each row.
  GreyPicture stripes;
  stripes.width = 4;
  stripes.height = 2;
  stripes.pixels = {0, 255, 0, 255, 0, 255, 0, 255};
  GreyPicture half = shrinkPicture(stripes, 2, 1);
  EXPECT_EQ(half.pixels, (std::vector<unsigned char>{128, 128}));
  // Three pixels into two: the middle one is shared half and half.
  GreyPicture three;
  three.width = 3;
  three.height = 1;
  three.pixels = {0, 90, 255};
  EXPECT_EQ(shrinkPicture(three, 2, 1).pixels, (std::vector<unsigned char>{30, 200}));
  // Not shrunk: the same pixels.
  EXPECT_EQ(shrinkPicture(three, 3, 1).pixels, three.pixels);
}

TEST(PictureReader, ReadsPngAndJpegAsGrey) {
  std::vector<unsigned char> grey = {0, 64, 128, 255, 255, 128, 64, 0};
  std::vector<unsigned char> png = pngOf(4, 2, grey);
  GreyPicture picture;
  std::string error;
  ASSERT_TRUE(readPicture(png.data(), png.size(), &picture, &error)) << error;
  EXPECT_EQ(picture.width, 4u);
  EXPECT_EQ(picture.height, 2u);
  EXPECT_EQ(picture.pixels, grey);

  std::vector<unsigned char> jpeg = jpegOf(33, 17, 200);
  ASSERT_TRUE(readPicture(jpeg.data(), jpeg.size(), &picture, &error)) << error;
  EXPECT_EQ(picture.width, 33u);
  EXPECT_EQ(picture.height, 17u);
  for (unsigned char v : picture.pixels) EXPECT_NEAR(v, 200, 2);
}

TEST(PictureOrientation, StoodUprightAsTheCameraSawIt) {
  // 3 x 2:  a b c
  //         d e f
  GreyPicture stored;
  stored.width = 3;
  stored.height = 2;
  stored.pixels = {'a', 'b', 'c', 'd', 'e', 'f'};
  struct Case {
    int orientation;
    unsigned width;
    std::string rows;
  } cases[] = {
      {1, 3, "abcdef"}, {2, 3, "cbafed"}, {3, 3, "fedcba"}, {4, 3, "defabc"},
      {5, 2, "adbecf"}, {6, 2, "daebfc"}, {7, 2, "fcebda"}, {8, 2, "cfbead"},
      {0, 3, "abcdef"}, {9, 3, "abcdef"},
  };
  for (const Case& c : cases) {
    GreyPicture picture = stored;
    orientPicture(&picture, c.orientation);
    EXPECT_EQ(picture.width, c.width) << c.orientation;
    EXPECT_EQ(picture.height, 6 / c.width) << c.orientation;
    EXPECT_EQ(std::string(picture.pixels.begin(), picture.pixels.end()), c.rows) << c.orientation;
  }
  // A photo taken with the phone turned: stored 40 x 16, tagged 6, read 16 x 40.
  std::vector<unsigned char> jpeg = jpegOf(40, 16, 128, 6);
  GreyPicture picture;
  std::string error;
  ASSERT_TRUE(readPicture(jpeg.data(), jpeg.size(), &picture, &error)) << error;
  EXPECT_EQ(picture.width, 16u);
  EXPECT_EQ(picture.height, 40u);
}

TEST(PictureReader, RefusesFilesThatAreNoWholePicture) {
  std::vector<unsigned char> png = pngOf(64, 64, std::vector<unsigned char>(64 * 64, 90));
  std::vector<unsigned char> jpeg = jpegOf(64, 64, 90);
  auto cut = [](std::vector<unsigned char> bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
  };
  auto bytesOf = [](const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); };
  std::vector<unsigned char> badCrc = png;
  badCrc[40] ^= 0xFF;
  const std::string text = "Total 12.50\n";
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    const char* error;
  } cases[] = {
      {"empty", {}, "The picture file is empty."},
      {"text", std::vector<unsigned char>(text.begin(), text.end()), "The file is not a PNG or JPEG picture."},
      {"PNG signature alone", cut(png, 8), "The PNG picture cannot be read"},
      {"PNG cut short", cut(png, png.size() - 20), "The PNG picture cannot be read"},
      {"PNG with a damaged chunk", badCrc, "The PNG picture cannot be read"},
      {"JPEG cut short", cut(jpeg, jpeg.size() / 2), "The JPEG picture cannot be read"},
      {"JPEG start alone", cut(jpeg, 3), "The JPEG picture cannot be read"},
      {"PNG claiming 20000 x 20000", pngClaiming(20000, 20000),
       "The picture is too large to print: 20000 x 20000 pixels, at most 67108864 pixels."},
      {"PNG claiming 2^31 - 1 wide", pngClaiming(0x7FFFFFFF, 1), "The PNG picture cannot be read"},
      // Each repeated scan is a pass over all 4096 blocks: 20000 of them once
      // took the picture filter minutes on a larger picture.
      {"progressive JPEG of 20000 scans", bytesOf(testsupport::manyScansJpeg(512, 512, 20000)),
       "The JPEG picture cannot be read: it has more than 100 scans, more than any photo has."},
  };
  for (const Case& c : cases) {
    GreyPicture picture;
    std::string error;
    EXPECT_FALSE(readPicture(c.bytes.data(), c.bytes.size(), &picture, &error)) << c.what;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    EXPECT_TRUE(picture.pixels.empty()) << c.what;
  }
}

// The most scans a photo has passes; a cancel stops the decoder inside the
// picture, long before its last scan.
TEST(PictureReader, ScansUpToTheLimitAndACancelMidPicture) {
  std::string most = testsupport::manyScansJpeg(512, 512, 100);
  GreyPicture picture;
  std::string error;
  EXPECT_TRUE(readPicture(reinterpret_cast<const unsigned char*>(most.data()), most.size(), &picture, &error))
      << error;
  int asked = 0;
  auto canceledOnTheTenth = [&asked] { return ++asked >= 10; };
  EXPECT_FALSE(readPicture(reinterpret_cast<const unsigned char*>(most.data()), most.size(), &picture, &error,
                           canceledOnTheTenth));
  EXPECT_EQ(error, kReadCanceled);
  EXPECT_EQ(asked, 10);
  EXPECT_TRUE(picture.pixels.empty());
}

std::vector<std::string> lines(const std::string& text, unsigned columns, std::string* error = nullptr) {
  std::vector<TextPage> pages;
  std::string why;
  bool ok = layOutText(reinterpret_cast<const unsigned char*>(text.data()), text.size(), columns, &pages, &why);
  if (error) *error = why;
  std::vector<std::string> out;
  if (!ok) return out;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) out.push_back("<page>");
    for (const TextLine& line : pages[p].lines) {
      std::string s;
      for (char32_t c : line) s += c < 0x80 ? static_cast<char>(c) : '?';
      out.push_back(s);
    }
  }
  return out;
}

TEST(TextLayout, OneLineAPrintedLineWrappedAtTheColumns) {
  using V = std::vector<std::string>;
  EXPECT_EQ(lines("abc\ndef\n", 5), (V{"abc", "def"}));
  EXPECT_EQ(lines("abcdefgh", 5), (V{"abcde", "fgh"}));
  EXPECT_EQ(lines("abcde\n", 5), (V{"abcde"}));  // a full line does not wrap into a blank one
  EXPECT_EQ(lines("a\r\nb\rc", 5), (V{"a", "b", "c"}));
  EXPECT_EQ(lines("a\tb\n", 12), (V{"a       b"}));
  EXPECT_EQ(lines("\n\nx  \n\n", 5), (V{"", "", "x", ""}));
  EXPECT_EQ(lines("one\fTwo\f", 5), (V{"one", "<page>", "Two"}));
  EXPECT_EQ(lines("caf\xC3\xA9 \xE2\x82\xAC\n", 8), (V{"caf? ?"}));  // UTF-8
  EXPECT_EQ(lines("caf\xE9\n", 8), (V{"caf?"}));                       // Windows-1252
}

// A till's Windows-1252 text prints its euro signs and quotes whether the job
// names the character set or not; the five bytes Windows-1252 leaves
// undefined are C1 controls still.
TEST(TextLayout, WindowsTextPrintsItsCharacters) {
  struct Case {
    std::string bytes;
    std::string charset;  // as CUPS gives it in CHARSET
    std::u32string line;
  } cases[] = {
      {"\x80 5,00", "utf-8", U"\u20AC 5,00"},
      {"\x93" "caf\xE9\x94", "utf-8", U"\u201C" "caf\u00E9\u201D"},
      {"\x80 5,00", "windows-1252", U"\u20AC 5,00"},
      {"\xA4 5,00", "iso-8859-15", U"\u20AC 5,00"},
      // Named as Windows-1252, bytes that would be UTF-8 are two characters each.
      {"\xC3\xA9", "WINDOWS-1252", U"\u00C3\u00A9"},
      {"\xC3\xA9", "utf-8", U"\u00E9"},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes(c.bytes.begin(), c.bytes.end()), utf8 = bytes;
    std::string error;
    if (!isUtf8Charset(c.charset)) {
      ASSERT_TRUE(textToUtf8(bytes, c.charset, &utf8, &error)) << error;
    }
    std::vector<TextPage> pages;
    ASSERT_TRUE(layOutText(utf8.data(), utf8.size(), 48, &pages, &error)) << c.bytes << ": " << error;
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].lines == std::vector<TextLine>{c.line}) << c.bytes << " in " << c.charset;
  }
  std::vector<unsigned char> out;
  std::string error;
  EXPECT_FALSE(textToUtf8({'a', 0xFF, 0xFE}, "utf-16le", &out, &error));
  EXPECT_FALSE(textToUtf8({'a', 0x81}, "shift_jis", &out, &error));
  EXPECT_EQ(error, "The text is not in the character set it names (shift_jis): it ends inside a character.");
  EXPECT_FALSE(charsetKnown("klingon"));
  EXPECT_EQ(charsetOf("text/plain; charset=\"windows-1252\"", "utf-8"), "windows-1252");
  EXPECT_EQ(charsetOf("text/plain", "utf-8"), "utf-8");
}

TEST(TextLayout, RefusesWhatIsNoText) {
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"empty", "", "The text file is empty."},
      {"white space only", "\n  \n\t\n", "The text file holds nothing to print."},
      {"NUL", std::string("ab\0cd", 5), "The file is not plain text: it holds the control byte 0x00 at byte 2."},
      {"escape", "ab\x1B@", "The file is not plain text: it holds the control byte 0x1B at byte 2."},
      {"C1 control", "a\xC2\x9B", "The file is not plain text: it holds the control character U+009B at byte 1."},
      {"no Windows-1252 character", "a\x81", "The file is not plain text: it holds the control character U+0081 at byte 1."},
      {"too long", std::string(kMaxTextLines + 1, '\n') + "x",
       "The text is too long for a receipt: more than 10000 printed lines."},
      {"one endless line", std::string(48 * (kMaxTextLines + 2), 'x'),
       "The text is too long for a receipt: more than 10000 printed lines."},
      // Each bare form feed once held a page of its own: 64 MiB of them took 3.2 GB.
      {"form feeds", std::string(kMaxTextLines + 1, '\f') + "x",
       "The text is too long for a receipt: more than 10000 printed lines."},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_TRUE(lines(c.text, 48, &error).empty()) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

}  // namespace
