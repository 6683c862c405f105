// tillprint-preview reading printer streams: the listing of every command the
// filter sends, and the errors for streams a printer could not read.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "preview/command_listing.h"
#include "preview/paper_picture.h"
#include "preview/stream_parser.h"
#include "tests/support/hex.h"
#include "tests/support/process_runner.h"

namespace {

using testsupport::hex;
using testsupport::repeat;
using testsupport::runPreview;
using testsupport::unhex;

// Cut and drawer at the start, one page on paper type 3 holding a band of
// 1 byte x 2 rows, then feed, drawer, cut and beep at the end.
const char* const kFullJob =
    "1B 40  1F 28 73 01 00 02  1B 69  1B 70 00 00 00"
    "00  1B 23 23 50 50 54 59 02  1D 76 30 00 01 00 02 00 F0 0F  1D 0C"
    "1B 4A 30  1B 70 00 00 00  1B 6D  1B 42 09 08  1B 40";

TEST(PreviewListing, NamesEveryCommandOfAJobInOrder) {
  testsupport::RunResult run = runPreview({"--list"}, unhex(kFullJob));
  EXPECT_EQ(run.out,
            "0 ESC @ initialise\n"
            "2 density level 2\n"
            "8 ESC i cut\n"
            "10 ESC p drawer kick pin 2 (on 0 ms, off 0 ms)\n"
            "15 NUL start of page\n"
            "16 paper type 2\n"
            "24 GS v 0 band 1 byte x 2 rows\n"
            "34 GS FF end of page\n"
            "36 ESC J feed 48 dots (6.0 mm at 203 dpi)\n"
            "39 ESC p drawer kick pin 2 (on 0 ms, off 0 ms)\n"
            "44 ESC m cut\n"
            "46 ESC B beep 9 times, length 8\n"
            "50 ESC @ initialise\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

struct ListingCase {
  std::string stream;  // spaced hex
  std::vector<std::string> options;
  std::string listing;
};

TEST(PreviewListing, ShowsEachCommandsParameters) {
  const ListingCase cases[] = {
      {"1B 4A 01", {}, "0 ESC J feed 1 dot (0.1 mm at 203 dpi)\n"},
      // millimetres follow --dpi, the dots do not
      {"1B 4A 24", {"--dpi", "300"}, "0 ESC J feed 36 dots (3.0 mm at 300 dpi)\n"},
      // a long feed comes as several commands, each listed on its own
      {"1B 4A FF 1B 4A 30", {},
       "0 ESC J feed 255 dots (31.9 mm at 203 dpi)\n3 ESC J feed 48 dots (6.0 mm at 203 dpi)\n"},
      {"1B 42 01 08", {}, "0 ESC B beep 1 time, length 8\n"},
      // the row length's high byte counts 256
      {"1D 76 30 00 2C 01 01 00" + repeat(" 00", 300), {}, "0 GS v 0 band 300 bytes x 1 row\n"},
      // m may also be given as the character '0'
      {"1D 76 30 30 01 00 01 00 80", {}, "0 GS v 0 band 1 byte x 1 row\n"},
      {"1B 70 01 19 FA", {}, "0 ESC p drawer kick pin 5 (on 50 ms, off 500 ms)\n"},
      {"1F 28 73 01 00 00  00  1D 0C", {}, "0 density level 0\n6 NUL start of page\n7 GS FF end of page\n"},
      {"", {}, ""},
  };
  for (const ListingCase& c : cases) {
    testsupport::RunResult run = runPreview(c.options, unhex(c.stream));
    EXPECT_EQ(run.out, c.listing) << c.stream;
    EXPECT_EQ(run.status, 0) << c.stream << "\n" << run.err;
  }
}

// The standard command set and the real-time commands: cuts by GS V with
// their feed, the real-time switch, drawer pulses on either pin, status queries.
TEST(PreviewListing, ReadsTheStandardCommandSet) {
  const ListingCase cases[] = {
      {"1D 56 41 00", {}, "0 GS V full cut, feed 0\n"},
      {"1D 56 42 00", {}, "0 GS V partial cut, feed 0\n"},
      // n is the printer's motion units past the cutter, listed as sent
      {"1D 56 41 FF", {}, "0 GS V full cut, feed 255\n"},
      {"1D 28 44 05 00 14 01 00 02 00", {}, "0 GS ( D real-time commands: drawer pulse off, power off off\n"},
      // one pair alone, switched on, and pairs in any order
      {"1D 28 44 03 00 14 02 01", {}, "0 GS ( D real-time commands: power off on\n"},
      {"1D 28 44 05 00 14 02 00 01 01", {}, "0 GS ( D real-time commands: power off off, drawer pulse on\n"},
      {"1B 70 00 32 32", {}, "0 ESC p drawer kick pin 2 (on 100 ms, off 100 ms)\n"},
      {"1B 70 30 3C 78", {}, "0 ESC p drawer kick pin 2 (on 120 ms, off 240 ms)\n"},
      {"1B 70 31 FF FF", {}, "0 ESC p drawer kick pin 5 (on 510 ms, off 510 ms)\n"},
      // the real-time drawer pulse: t x 100 ms
      {"10 14 01 00 01", {}, "0 DLE DC4 drawer pulse pin 2 (on and off 100 ms)\n"},
      {"10 14 01 01 08", {}, "0 DLE DC4 drawer pulse pin 5 (on and off 800 ms)\n"},
      {"10 04 01 10 04 02 10 04 03 10 04 04", {},
       "0 DLE EOT status query 1 (printer)\n3 DLE EOT status query 2 (offline cause)\n"
       "6 DLE EOT status query 3 (error cause)\n9 DLE EOT status query 4 (paper sensor)\n"},
      // a standard job: no density command, the guard after the initialise, GS V at the end
      {"1B 40 1D 28 44 05 00 14 01 00 02 00 00 1D 0C 1B 70 01 32 32 1D 56 42 00 1B 40", {},
       "0 ESC @ initialise\n2 GS ( D real-time commands: drawer pulse off, power off off\n12 NUL start of page\n"
       "13 GS FF end of page\n15 ESC p drawer kick pin 5 (on 100 ms, off 100 ms)\n20 GS V partial cut, feed 0\n"
       "24 ESC @ initialise\n"},
  };
  for (const ListingCase& c : cases) {
    testsupport::RunResult run = runPreview(c.options, unhex(c.stream));
    EXPECT_EQ(run.out, c.listing) << c.stream;
    EXPECT_EQ(run.err, "") << c.stream;
    EXPECT_EQ(run.status, 0) << c.stream;
  }
}

TEST(PreviewListing, ReadsTheNamedFileLikeStandardInput) {
  std::string path = testsupport::writeTempFile("job.prn", unhex(kFullJob));
  testsupport::RunResult fromFile = runPreview({"--list", path}, "");
  EXPECT_EQ(fromFile.status, 0) << fromFile.err;
  EXPECT_EQ(fromFile.out, runPreview({"--list", "-"}, unhex(kFullJob)).out);
}

struct MalformedCase {
  std::string stream;  // spaced hex
  std::string listing;
  std::string error;
};

// A byte no printer accepts is listed with why, skipped to the next ESC, GS,
// FS or DLE as a printer resynchronises, and reading goes on; the first such
// error is the preview's error. Input that ends inside a command ends reading.
TEST(PreviewErrors, ListTheUnreadableBytesAndReadOn) {
  const MalformedCase cases[] = {
      {"1B 40 01", "0 ESC @ initialise\n2 unreadable 1 byte skipped: unknown command 01\n",
       "offset 2: unknown command 01"},
      {"01 02 1B 40 41", "0 unreadable 2 bytes skipped: unknown command 01\n2 ESC @ initialise\n4 text \"A\"\n",
       "offset 0: unknown command 01"},
      {"1B 40 1B 7A 00", "0 ESC @ initialise\n2 unreadable 3 bytes skipped: unknown command 1B 7A\n",
       "offset 2: unknown command 1B 7A"},
      // a vendor command garbled inside its fixed bytes
      {"1F 28 73 02 00 00", "0 unreadable 6 bytes skipped: unknown command 1F 28 73 02\n",
       "offset 0: unknown command 1F 28 73 02"},
      {"1B 23 23 50 51 54 59 00", "0 unreadable 8 bytes skipped: unknown command 1B 23 23 50 51\n",
       "offset 0: unknown command 1B 23 23 50 51"},
      // selectors no printer has: a band scale, a drawer pin, a bit image mode, a barcode system
      {"1D 76 30 04 01 00 01 00 FF", "0 unreadable 9 bytes skipped: unknown command 1D 76 30 04\n",
       "offset 0: unknown command 1D 76 30 04"},
      {"1B 70 02 00 00 1B 69", "0 unreadable 5 bytes skipped: unknown command 1B 70 02\n5 ESC i cut\n",
       "offset 0: unknown command 1B 70 02"},
      {"1B 2A 05 01 00 FF", "0 unreadable 6 bytes skipped: unknown command 1B 2A 05\n",
       "offset 0: unknown command 1B 2A 05"},
      {"1D 6B 50 00", "0 unreadable 4 bytes skipped: unknown command 1D 6B 50\n", "offset 0: unknown command 1D 6B 50"},
      {"1D 56 02", "0 unreadable 3 bytes skipped: unknown command 1D 56 02\n", "offset 0: unknown command 1D 56 02"},
      {"10 04 00", "0 unreadable 3 bytes skipped: unknown command 10 04 00\n", "offset 0: unknown command 10 04 00"},
      {"10 14 01 02 01", "0 unreadable 5 bytes skipped: unknown command 10 14 01 02\n",
       "offset 0: unknown command 10 14 01 02"},
      {"1D 76 30 00 00 00 18 00 1B 40",
       "0 unreadable 8 bytes skipped: GS v 0 band of 0 x 24 bytes holds no dots\n8 ESC @ initialise\n",
       "offset 0: GS v 0 band of 0 x 24 bytes holds no dots"},
      {"1D 28 44 05 00 15 01 00 02 00", "0 unreadable 10 bytes skipped: unknown command 1D 28 44 05 00 15\n",
       "offset 0: unknown command 1D 28 44 05 00 15"},
      {"1D 28 44 04 00 14 01 00 02",
       "0 unreadable 9 bytes skipped: GS ( D of 4 data bytes is not m and whole a b pairs\n",
       "offset 0: GS ( D of 4 data bytes is not m and whole a b pairs"},
      {"1D 28 44 03 00 14 03 00", "0 unreadable 8 bytes skipped: GS ( D pair 03 00 switches no real-time command\n",
       "offset 0: GS ( D pair 03 00 switches no real-time command"},
      // cut short inside the command's name, its parameters, a band header, its data
      {"1B 40 1B", "0 ESC @ initialise\n", "offset 2: command cut short by the end of the input: 1B"},
      {"1F 28 73", "", "offset 0: command cut short by the end of the input: 1F 28 73"},
      {"1B 40 1B 4A", "0 ESC @ initialise\n", "offset 2: command cut short by the end of the input: 1B 4A"},
      {"1D 76 30 00 48 00 18", "", "offset 0: command cut short by the end of the input: 1D 76 30 00 48 00 18"},
      {"00 1D 76 30 00 02 00 02 00 FF FF FF", "0 NUL start of page\n",
       "offset 1: GS v 0 band needs 2 x 2 = 4 data bytes, the input has 3"},
      {"1B 40 1D 28 44 05 01 14 01 00", "0 ESC @ initialise\n",
       "offset 2: GS ( D needs 261 data bytes, the input has 3"},
      {"1D 6B 02 31 32", "", "offset 0: command cut short by the end of the input: 1D 6B 02 31 32"},
      // a barcode whose NUL never comes: given up past 255 bytes, then read on
      {"1D 6B 04 " + repeat("41 ", 256) + "1B 40",
       "0 unreadable 259 bytes skipped: GS k data runs past 255 bytes without its NUL\n259 ESC @ initialise\n",
       "offset 0: GS k data runs past 255 bytes without its NUL"},
      {"1B 44 01 02", "", "offset 0: command cut short by the end of the input: 1B 44 01 02"},
  };
  for (const MalformedCase& c : cases) {
    testsupport::RunResult run = runPreview({"--list"}, unhex(c.stream));
    EXPECT_EQ(run.out, c.listing) << c.stream;
    EXPECT_EQ(run.err, "tillprint-preview: " + c.error + "\n") << c.stream;
    EXPECT_EQ(run.status, 1) << c.stream;
  }
}

// The filter's own stream is held to the commands tillprint sends: text,
// and the standard commands it never sends, stop it with an error.
TEST(PreviewErrors, TheFiltersStreamKnowsOnlyItsOwnCommands) {
  const MalformedCase cases[] = {
      {"1B 40 41", "", "offset 2: unknown command 41"},
      {"1B 40 0A", "", "offset 2: unknown command 0A"},
      {"1B 40 1B 21 00", "", "offset 2: unknown command 1B 21"},
      {"1D 76 30 01 01 00 01 00 FF", "", "offset 0: unknown command 1D 76 30 01"},
      {"1D 56 00", "", "offset 0: unknown command 1D 56 00"},
      {"10 14 02 01 08", "", "offset 0: unknown command 10 14 02"},
      {"1D 76 30 00 01 00 01 00 FF FF", "", "offset 9: unknown command FF"},
  };
  for (const MalformedCase& c : cases) {
    preview::ParsedStream parsed = preview::parsePrinterStream(unhex(c.stream));
    ASSERT_TRUE(parsed.error) << c.stream;
    EXPECT_EQ("offset " + std::to_string(parsed.error->offset) + ": " + parsed.error->message, c.error) << c.stream;
    EXPECT_EQ(parsed.error->offset, parsed.commands.empty() ? 0u
                                                            : parsed.commands.back().offset +
                                                                  parsed.commands.back().bytes.size());
  }
}

TEST(PreviewErrors, RefuseBadArguments) {
  const std::vector<std::string> cases[] = {
      {"--dpi", "0"}, {"--dpi", "203dpi"}, {"--dpi"}, {"--png"}, {"--bogus"}, {"one.prn", "two.prn"},
  };
  for (const std::vector<std::string>& options : cases) {
    testsupport::RunResult run = runPreview(options, unhex(kFullJob));
    EXPECT_EQ(run.out, "") << options[0];
    EXPECT_EQ(run.err, "usage: tillprint-preview [--list] [--png FILE] [--dpi N] [FILE]\n") << options[0];
    EXPECT_EQ(run.status, 2) << options[0];
  }
}

TEST(PreviewErrors, ReportAMissingInputFile) {
  testsupport::RunResult run = runPreview({"/nonexistent/job.prn"}, "");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "tillprint-preview: cannot read /nonexistent/job.prn: No such file or directory\n");
  EXPECT_EQ(run.status, 1);
}

// The parser as other tests use it: a well-formed stream is nothing but whole
// commands, each viewing its own bytes.
TEST(PreviewParser, SplitsAStreamIntoWholeCommands) {
  std::string stream = unhex(kFullJob);
  preview::ParsedStream parsed = preview::parsePrinterStream(stream);
  ASSERT_FALSE(parsed.error) << parsed.error->message;
  std::string joined;
  for (const preview::Command& command : parsed.commands) {
    EXPECT_EQ(command.offset, joined.size());
    joined += std::string(command.bytes);
  }
  EXPECT_EQ(hex(joined), hex(stream));
  const preview::Command& band = parsed.commands[6];
  ASSERT_EQ(band.kind(), preview::CommandKind::Band);
  EXPECT_EQ(hex(std::string(preview::bandData(band))), "F0 0F");
}

// Every command of the table once, the ones without parameters among them.
const char* const kEveryCommand =
    "1B 40  1F 28 73 01 00 02  1B 69  1B 6D  1D 56 41 00  1D 56 42 03  1B 70 00 32 32  1B 42 02 08"
    "1B 4A 30  1D 0C  1B 23 23 50 50 54 59 02  00  1D 76 30 00 01 00 02 00 F0 0F  10 04 01"
    "10 14 01 00 01  1D 28 44 03 00 14 01 00";

// Each prefix of a stream, in a heap block of exactly its size (no NUL after
// it, as a string would have): a read past its end is one past the block, which
// the AddressSanitizer build reports. The prefix reads as the whole commands
// before the cut, listed and drawn as the preview does, and an error at the cut.
TEST(PreviewParser, ReadsNoByteBeyondAnyPrefixOfItsInput) {
  const std::string stream = unhex(kEveryCommand);
  std::vector<std::size_t> ends;  // where each whole command ends
  for (const preview::Command& command : preview::parsePrinterStream(stream).commands) {
    ends.push_back(command.offset + command.bytes.size());
  }
  std::size_t filterRows = 0;
  for (const preview::CommandEntry& entry : preview::commandTable()) filterRows += entry.filter;
  ASSERT_EQ(ends.size(), filterRows);
  ASSERT_EQ(ends.back(), stream.size());
  for (std::size_t size = 0; size <= stream.size(); ++size) {
    std::unique_ptr<char[]> block(new char[size]);
    std::memcpy(block.get(), stream.data(), size);
    preview::StreamReader reader(std::string_view(block.get(), size));
    preview::PaperDrawing drawing;
    preview::Command command;
    std::size_t read = 0, end = 0;
    while (reader.next(&command)) {
      preview::listingLine(command, preview::kDefaultDpi);
      drawing.add(command);
      end = command.offset + command.bytes.size();
      ++read;
    }
    drawing.draw();
    std::size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= size) ++whole;
    EXPECT_EQ(read, whole) << "prefix of " << size << " bytes";
    bool cut = whole == 0 ? size > 0 : ends[whole - 1] != size;
    ASSERT_EQ(reader.error().has_value(), cut) << "prefix of " << size << " bytes";
    if (cut) {
      EXPECT_EQ(reader.error()->offset, end) << "prefix of " << size << " bytes: " << reader.error()->message;
    }
  }
}

// A caller that bounds the command list gets the commands up to the bound and
// an error where it stopped.
TEST(PreviewParser, StopsAtTheCommandBound) {
  std::string stream = unhex(kFullJob);
  preview::ParsedStream parsed = preview::parsePrinterStream(stream, 3);
  ASSERT_EQ(parsed.commands.size(), 3u);
  ASSERT_TRUE(parsed.error);
  EXPECT_EQ(parsed.error->offset, 10u);
  EXPECT_EQ(parsed.error->message, "more than 3 commands; the rest is not read");
}

TEST(PreviewErrors, HelpExitsZero) {
  testsupport::RunResult run = runPreview({"--help"}, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("usage: tillprint-preview [--list] [--png FILE] [--dpi N] [FILE]\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("--png FILE"), std::string::npos);
  EXPECT_EQ(run.err, "");
}

// The listing is written as the stream is read: a long stream of one-byte
// commands lists whole, every line in place, and an error after it still
// comes after everything before it.
TEST(PreviewListing, ListsALongStreamOfOneByteCommandsWhole) {
  const std::size_t count = 200000;
  std::string stream(count, '\0');
  stream += unhex("1B 7A");
  testsupport::RunResult run = runPreview({"--list"}, stream);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "tillprint-preview: offset 200000: unknown command 1B 7A\n");
  std::string last = "200000 unreadable 2 bytes skipped: unknown command 1B 7A\n";
  ASSERT_GE(run.out.size(), last.size());
  EXPECT_EQ(run.out.substr(run.out.size() - last.size()), last);
  run.out.resize(run.out.size() - last.size());
  std::size_t lines = 0, at = 0;
  bool inOrder = true;
  for (std::size_t end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
    inOrder = inOrder && run.out.compare(at, end - at, std::to_string(lines) + " NUL start of page") == 0;
  }
  EXPECT_EQ(lines, count);
  EXPECT_TRUE(inOrder);
}

}  // namespace
