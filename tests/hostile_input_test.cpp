// Malformed and absurd raster streams through the built filter: unknown sync
// words, streams cut inside a header or a line in every stream format, headers
// that libcups accepts though no page could fill them, and the inputs that once
// broke the filter. Each ends with the messages and status its job earns.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "fuzz/fuzz_input.h"
#include "preview/stream_parser.h"
#include "tests/support/expected_output.h"
#include "tests/support/hex.h"
#include "tests/support/many_scans_jpeg.h"
#include "tests/support/process_runner.h"
#include "tests/support/raster_writer.h"

using namespace testsupport;

namespace {

const char* const kPrologue = "1B 40 1F 28 73 01 00 00";
const char* const kEpilogue = "1B 40";
const char* const kReady = "INFO: Ready to print.\n";
const char* const kNoPages = "ERROR: No pages found!\n";
const char* const kNoMemory = "ERROR: Unable to allocate memory\n";

// The whole printer stream of a job whose pages sent these bytes between
// their prologue and epilogue.
std::string jobOf(const std::vector<std::string>& pages) {
  std::string bytes = unhex(kPrologue);
  for (const std::string& page : pages) bytes += unhex("00") + page + unhex("1D 0C");
  return hex(bytes + unhex(kEpilogue));
}

std::string pageLines(unsigned pages) {
  std::string lines;
  for (unsigned i = 1; i <= pages; ++i) lines += "PAGE: " + std::to_string(i) + " 1\n";
  return lines;
}

// Every row differs from the one before, so no stream format folds two into one.
const Drawing kReceipt = {
    "#..#.##..##.#..#",
    ".##..##.#..#.##.",
    "#.#.#.#.#.#.#.#.",
    "################",
};
const Drawing kReceiptWithoutLastRow = {
    "#..#.##..##.#..#",
    ".##..##.#..#.##.",
    "#.#.#.#.#.#.#.#.",
    "................",
};

struct StreamFormat {
  const char* name;
  cups_mode_t mode;
  unsigned bitsPerPixel;
};

// Each format at a depth of its own: plain line reads, and run-length decoding
// in units of three bytes and of one.
const StreamFormat kFormats[] = {
    {"uncompressed (3SaR)", CUPS_RASTER_WRITE, 8},
    {"compressed (2SaR)", CUPS_RASTER_WRITE_COMPRESSED, 24},
    {"PWG (RaS2, big-endian)", CUPS_RASTER_WRITE_PWG, 1},
};

// A cut of a two-page stream, given the stream of its first page alone, which
// every writer makes a prefix of the two-page one.
using Cut = std::function<std::string(const std::string& firstPage, const std::string& bothPages)>;

TEST(HostileStream, EveryFormatWholeAndCutShort) {
  const size_t kHeaderBytes = 100;  // well inside the 1796 bytes of a header
  struct Case {
    const char* what;
    Cut cut;
    std::vector<Drawing> printed;
    std::string err;
    int status;
  } cases[] = {
      {"whole", [](const std::string&, const std::string& both) { return both; }, {kReceipt, kReceipt},
       pageLines(2) + kReady, 0},
      // The last line arrives in part: it and nothing else is white.
      {"cut inside the last line", [](const std::string&, const std::string& both) {
         return both.substr(0, both.size() - 1);
       },
       {kReceipt, kReceiptWithoutLastRow}, pageLines(2) + kReady, 0},
      {"cut inside the second header", [&](const std::string& first, const std::string& both) {
         return both.substr(0, first.size() + kHeaderBytes);
       },
       {kReceipt}, pageLines(1) + kReady, 0},
      {"cut inside the first header", [&](const std::string&, const std::string& both) {
         return both.substr(0, 4 + kHeaderBytes);
       },
       {}, kNoPages, 1},
      {"sync word alone", [](const std::string&, const std::string& both) { return both.substr(0, 4); }, {},
       kNoPages, 1},
      {"unknown sync word", [](const std::string&, const std::string& both) { return "RaSX" + both.substr(4); },
       {}, kNoPages, 1},
  };
  for (const StreamFormat& format : kFormats) {
    RasterPage page = drawnPage(kReceipt, format.bitsPerPixel);
    std::string first = writeRaster({page}, format.mode);
    std::string both = writeRaster({page, page}, format.mode);
    ASSERT_EQ(both.compare(0, first.size(), first), 0) << format.name;
    for (const Case& c : cases) {
      // Blank rows are kept, so a line that did not arrive shows as white.
      RunResult r = runFilter("BlankSpace=0", c.cut(first, both));
      std::vector<std::string> pages;
      for (const Drawing& d : c.printed) pages.push_back(bandsOf(d));
      EXPECT_EQ(hex(r.out), jobOf(pages)) << format.name << ", " << c.what;
      EXPECT_EQ(r.err, c.err) << format.name << ", " << c.what;
      EXPECT_EQ(r.status, c.status) << format.name << ", " << c.what;
    }
  }
}

RasterPage absurdPage(unsigned width, unsigned height, unsigned bitsPerPixel, unsigned bytesPerLine,
                      const std::string& data) {
  RasterPage page;
  page.width = width;
  page.height = height;
  page.bitsPerPixel = page.bitsPerColor = bitsPerPixel;
  page.bytesPerLine = bytesPerLine;
  page.data = data;
  return page;
}

// Headers libcups takes although no page could fill them, and two it refuses.
// A page the filter passes over is followed by one it prints when its lines
// are all there to skip.
TEST(HostileStream, AbsurdHeaders) {
  const Drawing kDot = {"#"};
  const std::string kNext = bandsOf(kDot);
  // The widest row a band header can carry: 65532 bytes, 524256 dots.
  const std::string kWidestRow = unhex("80") + std::string(65531, '\0');
  struct Case {
    const char* what;
    RasterPage page;
    bool followed;  // by a one-dot page
    std::vector<std::string> pages;
    std::string err;
  } cases[] = {
      // One sample per line under the widest printable row: the rest of each row is white.
      {"1-byte lines, 524256 dots wide", absurdPage(524256, 2, 8, 1, std::string(2, '\0')), false,
       {bandsOf(kWidestRow + kWidestRow, 65532)}, pageLines(1) + kReady},
      {"1-byte lines, 524257 dots wide", absurdPage(524257, 2, 8, 1, std::string(2, '\0')), true, {"", kNext},
       "PAGE: 1 1\nERROR: Page is 524257 dots wide, more than the printer can take\nPAGE: 2 1\n" +
           std::string(kReady)},
      {"1-byte lines, 2^31 - 1 dots wide", absurdPage(0x7FFFFFFF, 2, 8, 1, std::string(2, '\0')), true,
       {"", kNext},
       "PAGE: 1 1\nERROR: Page is 2147483647 dots wide, more than the printer can take\nPAGE: 2 1\n" +
           std::string(kReady)},
      {"width 0xFFFFFFFF", absurdPage(0xFFFFFFFF, 2, 8, 8, std::string(16, '\0')), true, {"", kNext},
       "PAGE: 1 1\nERROR: Page is 4294967295 dots wide, more than the printer can take\nPAGE: 2 1\n" +
           std::string(kReady)},
      // 4097 lines of one byte, but a page image of 524256 x 4097 bytes: just
      // over 2 GiB, held to the same limit as the raw page.
      {"1-byte lines whose page image would pass 2 GiB", absurdPage(524256, 4097, 8, 1, std::string(4097, '\0')),
       true, {"", kNext}, "PAGE: 1 1\n" + std::string(kNoMemory) + "PAGE: 2 1\n" + kReady},
      // The raw page is 2^31 - 1 bytes, the page image four times that.
      {"2^31 - 1 lines of one byte", absurdPage(8, 0x7FFFFFFF, 1, 1, std::string(2, '\0')), false, {""},
       "PAGE: 1 1\n" + std::string(kNoMemory) + kReady},
      // 65536 bytes short of the limit: held, and the two lines that came print.
      {"a raw page just under 2^31 bytes", absurdPage(8, 32767, 8, 65536, std::string(2 * 65536, '\0')), false,
       {bandsOf(Drawing{"########", "########"})}, pageLines(1) + kReady},
      // 2^32 bytes, which 32-bit arithmetic would make 0.
      {"a raw page of 2^32 bytes", absurdPage(8, 65536, 8, 65536, std::string(2 * 65536, '\0')), false, {""},
       "PAGE: 1 1\n" + std::string(kNoMemory) + kReady},
      {"height 0xFFFFFFFF", absurdPage(8, 0xFFFFFFFF, 1, 1, std::string(2, '\0')), false, {""},
       "PAGE: 1 1\n" + std::string(kNoMemory) + kReady},
      // libcups refuses these headers: the read fails and the job ends there.
      {"no bits per pixel", absurdPage(8, 2, 0, 8, std::string(16, '\0')), false, {}, kNoPages},
      {"lines of 2^31 bytes", absurdPage(8, 1, 8, 0x80000000, ""), false, {}, kNoPages},
  };
  for (const Case& c : cases) {
    std::vector<RasterPage> pages = {c.page};
    if (c.followed) pages.push_back(drawnPage(kDot, 8));
    RunResult r = runFilter("", writeRaster(pages));
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(hex(r.out), jobOf(c.pages)) << c.what;
    EXPECT_EQ(r.status, c.pages.empty() ? 1 : 0) << c.what;
  }
}

// Headers of a few bytes that ask for pages no receipt needs: a page is held
// only as wide as the head prints and no longer than the longest receipt, so
// the filter's memory stays small whatever the header says. No lines follow.
TEST(HostileStream, PagesHeldToTheHeadAndTheLongestReceipt) {
  const long kSmallKiB = 256 * 1024;  // far below the gigabytes the headers ask for
  const std::string kRefusedRows = "ERROR: Page is 131071 rows long, more than the 77386 rows of the longest receipt\n";
  struct Case {
    const char* what;
    const char* options;
    RasterPage page;
    std::vector<std::string> pages;
    std::string err;
  } cases[] = {
      // Once 2.6 GB: every column of 32767 rows was held at 32 and then 24 bits.
      {"16383 x 32767 at 32 bits on a 576-dot head", "HeadDots=576", absurdPage(16383, 32767, 32, 65532, ""), {""},
       "PAGE: 1 1\nINFO: The page is 16383 dots wide and the print head 576: 15807 dots of each row are cut off\n" +
           std::string(kReady)},
      // Once 2.1 GB, the head's width not known.
      {"16384 x 131071 at 8 bits", "", absurdPage(16384, 131071, 8, 16384, ""), {""},
       "PAGE: 1 1\n" + kRefusedRows + kReady},
      {"the longest receipt, 77386 rows", "", absurdPage(8, 77386, 8, 8, std::string(8, '\0')),
       {bandsOf(Drawing{"########"})}, pageLines(1) + kReady},
      {"a row longer", "", absurdPage(8, 77387, 8, 8, std::string(8, '\0')), {""},
       "PAGE: 1 1\nERROR: Page is 77387 rows long, more than the 77386 rows of the longest receipt\n" +
           std::string(kReady)},
  };
  for (Case& c : cases) {
    if (c.page.bitsPerPixel == 32) {
      c.page.bitsPerColor = 8;
      c.page.colorSpace = CUPS_CSPACE_RGBA;
    }
    RunResult r = runFilter(c.options, writeRaster({c.page}));
    EXPECT_EQ(r.err, c.err) << c.what;
    EXPECT_EQ(hex(r.out), jobOf(c.pages)) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_LT(r.peakKiB, kSmallKiB) << c.what;
  }
}

// The spooler cancels a picture job with SIGTERM while the picture filter
// decodes: the filter stops, says so and sends the printer nothing. A
// picture of the most pixels taken, in as many scans as a photo may have,
// keeps the decoder busy when the signal comes; the reader's own test shows
// the decoder stopping mid-picture. Once the signal ended the filter at once.
TEST(HostileDocument, SigtermWhileThePictureIsReadEndsTheJobQuietly) {
  std::string jpeg = manyScansJpeg(8192, 8192, 100);
  RunOptions options;
  options.signal = SIGTERM;
  options.signalAfterErr = "DEBUG: Reading a picture of ";
  std::string image = (std::filesystem::path(filterPath()).parent_path() / "tillprint-image").string();
  RunResult r = runProgram({image, "42", "user", "title", "1", "", writeTempFile("scans.jpg", jpeg)}, options);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("INFO: The job was cancelled while its picture was read.\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("ERROR:"), std::string::npos) << r.err;
}

// 64 MiB of bare form feeds once held an empty page each: 3.2 GB, and under
// a 2 GB limit the text filter died of std::bad_alloc without an ERROR line.
TEST(HostileDocument, FormFeedsEndTheTextJobWithOneError) {
  std::string text = (std::filesystem::path(filterPath()).parent_path() / "tillprint-text").string();
  RunOptions options;
  options.input = std::string(64 << 20, '\f') + "x";
  RunResult r = runProgram({text, "42", "user", "title", "1", ""}, options);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR: The text is too long for a receipt: more than 10000 printed lines.\n");
  EXPECT_LT(r.peakKiB, 512 * 1024);
}

// A one-page PDF of `width` x `height` points whose page draws `content`,
// its cross-reference table at the offsets the objects have.
std::string onePagePdf(int width, int height, const std::string& content) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
          "] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// The PDF filter prints a page at its size, and a file it cannot print ends
// the job with one ERROR line and the bytes of a job without a page.
TEST(HostileDocument, PdfFilesPrintOrEndWithOneError) {
  const std::string pdfFilter = (std::filesystem::path(filterPath()).parent_path() / "tillprint-pdf").string();
  const std::string good = onePagePdf(72, 36, "0 0 72 36 re f");
  const std::string noPage = runFilter("PrinterStatus=0", "").out;
  struct Case {
    const char* what;
    std::string input;
    const char* error;  // null: the page prints
  };
  const Case cases[] = {
      {"a black page one inch by half an inch", good, nullptr},
      {"an empty file", "", "ERROR: The PDF document is empty.\n"},
      {"text", "Coffee 3.50\n", "ERROR: The file is no PDF document, or it is damaged beyond repair.\n"},
      // Poppler rebuilds a lost cross-reference table; cut inside the page's
      // objects, nothing of the page is left.
      {"cut short in its objects", good.substr(0, 40), "ERROR: The file is no PDF document, or it is damaged beyond repair.\n"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    options.input = c.input;
    RunResult r = runProgram({pdfFilter, "42", "user", "title", "1", "PrinterStatus=0 BlankSpace=0"}, options);
    std::string errors;
    for (size_t at = r.err.find("ERROR:"); at != std::string::npos; at = r.err.find("ERROR:", at + 1))
      errors += r.err.substr(at, r.err.find('\n', at) - at + 1);
    if (!c.error) {
      EXPECT_EQ(r.status, 0) << c.what << "\n" << r.err;
      EXPECT_EQ(errors, "") << c.what;
      EXPECT_NE(r.err.find("PAGE: 1 1\n"), std::string::npos) << c.what << "\n" << r.err;
      // 36 points at 203 dpi: 102 rows in bands of 24.
      RunResult preview = runPreview({"--list"}, r.out);
      std::string bands;
      for (size_t at = preview.out.find("GS v 0 band"); at != std::string::npos; at = preview.out.find("GS v 0 band", at + 1))
        bands += preview.out.substr(at, preview.out.find('\n', at) - at + 1);
      EXPECT_EQ(bands,
                "GS v 0 band 72 bytes x 24 rows\nGS v 0 band 72 bytes x 24 rows\nGS v 0 band 72 bytes x 24 rows\n"
                "GS v 0 band 72 bytes x 24 rows\nGS v 0 band 72 bytes x 6 rows\n")
          << c.what << "\n" << preview.out;
      // 72 points at 203 dpi: 203 dots from dot 184, the middle of the 576
      // on a whole byte.
      const size_t band = r.out.find(std::string("\x1d\x76\x30\x00", 4));
      ASSERT_NE(band, std::string::npos) << c.what;
      const std::string row = std::string(23, '\x00') + std::string(25, '\xff') + "\xe0" + std::string(23, '\x00');
      EXPECT_EQ(hex(r.out.substr(band + 8, 72)), hex(row)) << c.what;
      continue;
    }
    EXPECT_EQ(r.status, 1) << c.what;
    EXPECT_EQ(errors, c.error) << c.what << "\n" << r.err;
    EXPECT_EQ(hex(r.out), hex(noPage)) << c.what;
  }
}

// Inputs that once broke the filter, kept as the fuzzer reads them (which also
// replays them). Whatever they print, the job must end whole, in whole commands.
TEST(HostileStream, RegressionCases) {
  std::filesystem::path folder = std::filesystem::path(TILLPRINT_SOURCE_DIR) / "fuzz" / "regressions" / "filter_fuzzer";
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream file(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    fuzzinput::Job job = fuzzinput::split(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    RunResult r = runFilter(job.options, job.raster);
    std::string name = entry.path().filename().string();
    ASSERT_TRUE(r.status == 0 || r.status == 1) << name << ": status " << r.status << "\n" << r.err;
    const std::string ending = r.status == 0 ? kReady : kNoPages;
    EXPECT_TRUE(r.err.size() >= ending.size() && r.err.compare(r.err.size() - ending.size(), ending.size(), ending) == 0)
        << name << ":\n" << r.err;
    preview::ParsedStream parsed = preview::parsePrinterStream(r.out);
    EXPECT_FALSE(parsed.error.has_value()) << name << ": " << parsed.error->message << " at " << parsed.error->offset;
    EXPECT_EQ(hex(r.out.substr(r.out.size() - 2)), kEpilogue) << name;
  }
}

}  // namespace
