// tillprint-virtual as a host meets it over loopback: each connection one job
// kept as the preview shows it, status answers from the state its operator sets,
// print data held while it is out of paper or open.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "preview/png_file.h"
#include "tests/support/hex.h"
#include "tests/support/process_runner.h"
#include "tests/support/raster_writer.h"
#include "tests/support/virtual_printer.h"

namespace {

using testsupport::hex;
using testsupport::PrinterConnection;
using testsupport::repeat;
using testsupport::unhex;
using testsupport::VirtualPrinter;

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

// Sends the job on a connection of its own, ends it, and returns the
// printer's line for it.
std::string printJob(VirtualPrinter& printer, const std::string& bytes) {
  PrinterConnection host(printer.port());
  host.send(bytes);
  host.finish();
  EXPECT_TRUE(host.closedByPrinter());
  return printer.waitForLine("job ");
}

TEST(VirtualPrinter, KeepsAFilterJobAsThePreviewShowsIt) {
  std::string raster = testsupport::writeRaster({testsupport::drawnPage({"#...#", ".#.#.", "..#..", "....."}, 8),
                                                 testsupport::drawnPage({"##..##", "..##.."}, 8)});
  testsupport::RunResult filtered =
      testsupport::runFilter("FeedDist=1 CashDrawer=2 Cutting=3 Beeper=1 ImageAlgorithm=0", raster);
  ASSERT_EQ(filtered.status, 0) << filtered.err;

  VirtualPrinter printer;
  ASSERT_NE(printer.port(), 0);
  EXPECT_EQ(printJob(printer, filtered.out), "job 1: " + std::to_string(filtered.out.size()) +
                                                 " bytes, 2 bands, 1 cut, 1 drawer kick, 0 status queries");

  testsupport::RunResult listed = testsupport::runPreview({"--list"}, filtered.out);
  EXPECT_EQ(readFile(printer.jobFile(1, "txt")), listed.out);
  std::string png = testsupport::writeTempFile("virtual-expected.png", "");
  testsupport::runPreview({"--png", png}, filtered.out);
  EXPECT_EQ(readFile(printer.jobFile(1, "png")), readFile(png));
}

struct StatusCase {
  std::vector<std::string> lines;  // operator lines before the queries
  std::string replies;             // to DLE EOT 1, 2, 3, 4, spaced hex
};

TEST(VirtualPrinter, AnswersStatusQueriesFromItsState) {
  const StatusCase cases[] = {
      {{"paper ok", "cover closed", "drawer closed"}, "12 12 12 12"},
      {{"paper near-end"}, "12 12 12 1E"},  // near end prints on: not offline
      {{"paper out"}, "1A 32 12 72"},
      {{"paper ok", "cover open"}, "1A 16 12 12"},
      {{"paper out"}, "1A 36 12 72"},  // both causes at once
      {{"paper ok", "cover closed", "drawer open"}, "16 12 12 12"},
  };
  VirtualPrinter printer;
  PrinterConnection host(printer.port());
  for (const StatusCase& c : cases) {
    for (const std::string& line : c.lines) EXPECT_EQ(printer.command(line).rfind("state: ", 0), 0u) << line;
    host.send(unhex("10 04 01  10 04 02  10 04 03  10 04 04"));
    EXPECT_EQ(hex(host.receive(4)), c.replies) << printer.command("status");
  }
}

TEST(VirtualPrinter, TakesItsStartingStateFromTheCommandLine) {
  VirtualPrinter printer({"--paper", "near-end", "--cover", "open", "--drawer", "open"});
  EXPECT_EQ(printer.command("status"), "state: paper near-end, cover open, drawer open");
  PrinterConnection host(printer.port());
  host.send(unhex("10 04 01  10 04 02  10 04 04"));
  EXPECT_EQ(hex(host.receive(3)), "1E 16 1E");
}

TEST(VirtualPrinter, AnswersAQueryHiddenInBandDataAcrossTwoWrites) {
  VirtualPrinter printer;
  PrinterConnection host(printer.port());
  std::string band = unhex("1D 76 30 00 04 00 02 00  FF 10 04 04 00 00 00 00");
  // The query's first byte ends one write; the printer must join it to the next.
  host.send(band.substr(0, 10));
  EXPECT_EQ(hex(host.receive(1, 300)), "");
  host.send(band.substr(10) + unhex("10 04 02"));
  EXPECT_EQ(hex(host.receive(2)), "12 12");
  host.finish();
  EXPECT_TRUE(host.closedByPrinter());
  // Inside the band the bytes are dots: only the query after it is listed.
  EXPECT_EQ(printer.waitForLine("job "), "job 1: 19 bytes, 1 band, 0 cuts, 0 drawer kicks, 2 status queries");
  EXPECT_EQ(readFile(printer.jobFile(1, "txt")),
            "0 GS v 0 band 4 bytes x 2 rows\n"
            "16 DLE EOT status query 2 (offline cause)\n");
}

struct AnswerCase {
  std::vector<std::string> lines;  // operator lines before the command
  std::string sent;                // spaced hex
  std::string answer;              // spaced hex
};

// Software that asks who the printer is, or for its paper, before it prints
// gets the answer as the command arrives, on a connection it keeps open.
TEST(VirtualPrinter, AnswersIdAndStatusCommandsAsTheyArrive) {
  const AnswerCase cases[] = {
      {{}, "1D 49 01", "20"},     // model ID
      {{}, "1D 49 32", "02"},     // type: an autocutter
      {{}, "1D 49 03", "01"},     // ROM version
      {{}, "1D 49 42", "5F 74 69 6C 6C 70 72 69 6E 74 00"},  // maker: "tillprint"
      {{}, "1D 49 43", "5F 74 69 6C 6C 70 72 69 6E 74 2D 76 69 72 74 75 61 6C 00"},  // "tillprint-virtual"
      {{}, "1D 49 41", "5F 31 2E 30 2E 30 00"},  // firmware "1.0.0"
      // An ID it has no answer to stays unanswered: only the next one's answer comes.
      {{}, "1D 49 21  1D 49 01", "20"},
      {{}, "1D 72 01", "00"},
      {{"paper near-end"}, "1D 72 31", "03"},
      {{"paper ok", "drawer open"}, "1D 72 02", "01"},
      {{"drawer closed"}, "1D 72 32", "00"},
      // Inside a text line and after a style, as a receipt asks in passing.
      {{"paper near-end"}, "1B 40 1B 45 01 48 69 1D 72 01 0A", "03"},
  };
  VirtualPrinter printer;
  PrinterConnection host(printer.port());
  for (const AnswerCase& c : cases) {
    for (const std::string& line : c.lines) EXPECT_EQ(printer.command(line).rfind("state: ", 0), 0u) << line;
    std::string sent = unhex(c.sent);
    host.send(sent);
    std::size_t length = unhex(c.answer).size();
    EXPECT_EQ(hex(host.receive(length)), c.answer) << c.sent;
  }
  // A command split over two writes is answered once it is whole.
  host.send(unhex("1D"));
  host.send(unhex("49 01"));
  EXPECT_EQ(hex(host.receive(1)), "20");
  host.finish();
  EXPECT_TRUE(host.closedByPrinter());
  printer.waitForLine("job ");
  std::string listing = readFile(printer.jobFile(1, "txt"));
  EXPECT_EQ(listing.find("0 GS I printer ID 1\n"), 0u) << listing;
  EXPECT_NE(listing.find(" GS r status 49\n"), std::string::npos) << listing;
}

// GS a n: the status once when enabled, then again whenever an item it
// enabled changes; a change of an item left out sends nothing.
TEST(VirtualPrinter, SendsItsStatusAutomaticallyOnceEnabled) {
  VirtualPrinter printer;
  PrinterConnection host(printer.port());
  host.send(unhex("1B 40 1D 61 0F"));
  EXPECT_EQ(hex(host.receive(4)), "10 00 00 00");
  const std::pair<const char*, const char*> changes[] = {
      {"drawer open", "14 00 00 00"},
      {"paper near-end", "14 00 03 00"},
      {"cover open", "3C 00 03 00"},  // offline, the cover open
      {"paper out", "3C 00 0C 00"},
      {"paper ok", "3C 00 00 00"},
      {"cover closed", "14 00 00 00"},
  };
  for (const auto& c : changes) {
    EXPECT_EQ(printer.command(c.first).rfind("state: ", 0), 0u) << c.first;
    EXPECT_EQ(hex(host.receive(4)), c.second) << c.first;
  }
  // Only the paper sensors now: the drawer changes, and GS r 2's answer is the next byte.
  host.send(unhex("1D 61 08"));
  EXPECT_EQ(hex(host.receive(4)), "14 00 00 00");
  printer.command("drawer closed");
  host.send(unhex("1D 72 02"));
  EXPECT_EQ(hex(host.receive(1)), "00");
  printer.command("paper near-end");
  EXPECT_EQ(hex(host.receive(4)), "10 00 03 00");
  // Switched off (GS r 1's answer shows it was read): nothing more, the next byte is GS r 1's.
  host.send(unhex("1D 61 00  1D 72 01"));
  EXPECT_EQ(hex(host.receive(1)), "03");
  printer.command("paper ok");
  host.send(unhex("1D 72 01"));
  EXPECT_EQ(hex(host.receive(1)), "00");
  host.finish();
  EXPECT_TRUE(host.closedByPrinter());
}

// Like a printer, it reads GS r only once it prints again: DLE EOT is the
// query that is answered while it is offline.
TEST(VirtualPrinter, AnswersGsROnceBackOnline) {
  VirtualPrinter printer({"--cover", "open"});
  PrinterConnection host(printer.port());
  host.send(unhex("1D 72 01  10 04 02"));
  EXPECT_EQ(hex(host.receive(1)), "16");
  EXPECT_EQ(printer.command("cover closed"), "state: paper ok, cover closed, drawer closed");
  EXPECT_EQ(hex(host.receive(1)), "00");
  host.finish();
  EXPECT_TRUE(host.closedByPrinter());
}

struct HoldCase {
  std::vector<std::string> options;  // the state that stops printing
  std::string ready;                 // the operator line that clears it
  std::string replies;               // to DLE EOT 2 and 4 while held
};

TEST(VirtualPrinter, HoldsPrintDataWhileOfflineAndPrintsItOnceReady) {
  const HoldCase cases[] = {
      {{"--paper", "out"}, "paper ok", "32 72"},
      {{"--cover", "open"}, "cover closed", "16 12"},
  };
  std::string job = unhex("1B 40 00 1D 76 30 00 01 00 01 00 80 1D 0C 1D 56 41 00 1B 40");
  for (const HoldCase& c : cases) {
    VirtualPrinter printer(c.options);
    PrinterConnection host(printer.port());
    host.send(job + unhex("10 04 02 10 04 04"));
    // Answered while held: the queries travelled behind the whole job.
    EXPECT_EQ(hex(host.receive(2)), c.replies) << c.ready;
    host.finish();
    EXPECT_FALSE(host.closedByPrinter(300)) << c.ready;
    EXPECT_EQ(printer.waitForLine("job ", 100), "") << c.ready;
    EXPECT_FALSE(exists(printer.jobFile(1, "txt"))) << c.ready;

    EXPECT_EQ(printer.command(c.ready), "state: paper ok, cover closed, drawer closed");
    EXPECT_EQ(printer.waitForLine("job "), "job 1: 26 bytes, 1 band, 1 cut, 0 drawer kicks, 2 status queries")
        << c.ready;
    EXPECT_TRUE(host.closedByPrinter()) << c.ready;
    testsupport::RunResult listed = testsupport::runPreview({"--list"}, job + unhex("10 04 02 10 04 04"));
    EXPECT_EQ(readFile(printer.jobFile(1, "txt")), listed.out) << c.ready;
  }
}

// A host that only asks for status while the printer is offline leaves
// nothing to print: its connection ends when it hangs up, and the next host
// is served, as a printer application polling the printer's state does.
TEST(VirtualPrinter, EndsAStatusOnlyConnectionWhileOffline) {
  VirtualPrinter printer({"--paper", "out"});
  for (unsigned number = 1; number <= 2; ++number) {
    PrinterConnection host(printer.port());
    host.send(unhex("10 04 02 10 04 04"));
    EXPECT_EQ(hex(host.receive(2)), "32 72") << number;
    host.finish();
    EXPECT_TRUE(host.closedByPrinter(2000)) << number;
    EXPECT_EQ(printer.waitForLine("job "),
              "job " + std::to_string(number) + ": 6 bytes, 0 bands, 0 cuts, 0 drawer kicks, 2 status queries");
    EXPECT_EQ(hex(readFile(printer.jobFile(number, "bin"))), "10 04 02 10 04 04");
  }
}

// A host that only streams is held once the receive buffer and the
// connection's buffers are full, and loses nothing.
TEST(VirtualPrinter, HoldsAStreamingHostUntilThePaperIsBack) {
  VirtualPrinter printer({"--paper", "out"});
  PrinterConnection host(printer.port());
  // Eight bands of 1 MiB, all blank but one dot each.
  std::string band = unhex("1D 76 30 00 00 10 00 01") + std::string(4096 * 256, '\0');
  band[8] = '\x80';
  std::string job = repeat(band, 8);
  std::size_t taken = host.sendSome(job, 500);
  EXPECT_LT(taken, job.size());
  EXPECT_EQ(printer.command("paper ok"), "state: paper ok, cover closed, drawer closed");
  host.send(job.substr(taken));
  host.finish();
  EXPECT_EQ(printer.waitForLine("job "), "job 1: " + std::to_string(job.size()) +
                                             " bytes, 8 bands, 0 cuts, 0 drawer kicks, 0 status queries");
  EXPECT_TRUE(host.closedByPrinter());
}

TEST(VirtualPrinter, TakesConnectionsAsJobsInTheOrderTheyCame) {
  VirtualPrinter printer;
  PrinterConnection first(printer.port());
  first.send(unhex("1B 40"));
  // The second job waits behind the first even when it ends sooner.
  PrinterConnection second(printer.port());
  second.send(unhex("1B 40 1D 56 42 00"));
  second.finish();
  EXPECT_EQ(printer.waitForLine("job ", 300), "");
  first.send(unhex("1B 69"));
  first.finish();
  EXPECT_EQ(printer.waitForLine("job "), "job 1: 4 bytes, 0 bands, 1 cut, 0 drawer kicks, 0 status queries");
  EXPECT_EQ(printer.waitForLine("job "), "job 2: 6 bytes, 0 bands, 1 cut, 0 drawer kicks, 0 status queries");
  EXPECT_EQ(readFile(printer.jobFile(1, "txt")), "0 ESC @ initialise\n2 ESC i cut\n");
  EXPECT_EQ(readFile(printer.jobFile(2, "txt")), "0 ESC @ initialise\n2 GS V partial cut, feed 0\n");
  EXPECT_TRUE(first.closedByPrinter());
  EXPECT_TRUE(second.closedByPrinter());
}

struct BadJobCase {
  std::string stream;  // spaced hex
  std::string summary;
  std::string listing;
};

TEST(VirtualPrinter, KeepsABadJobUpToItsErrorAndGoesOn) {
  const BadJobCase cases[] = {
      {"1B 40 1B 7A 00", "job 1: 5 bytes, 0 bands, 0 cuts, 0 drawer kicks, 0 status queries, error at offset 2",
       "0 ESC @ initialise\n2 unreadable 3 bytes skipped: unknown command 1B 7A\n"
       "tillprint-preview: offset 2: unknown command 1B 7A\n"},
      // the host hung up inside a band
      {"1B 40 1D 76 30 00 02 00 02 00 FF",
       "job 2: 11 bytes, 0 bands, 0 cuts, 0 drawer kicks, 0 status queries, error at offset 2",
       "0 ESC @ initialise\ntillprint-preview: offset 2: GS v 0 band needs 2 x 2 = 4 data bytes, the input has 1\n"},
      // a connection that brings nothing is no job: the next one is job 3
      {"", "", ""},
      {"10 04 01", "job 3: 3 bytes, 0 bands, 0 cuts, 0 drawer kicks, 1 status query",
       "0 DLE EOT status query 1 (printer)\n"},
  };
  VirtualPrinter printer;
  for (const BadJobCase& c : cases) {
    if (c.summary.empty()) {
      PrinterConnection host(printer.port());
      host.finish();
      EXPECT_TRUE(host.closedByPrinter());
      continue;
    }
    EXPECT_EQ(printJob(printer, unhex(c.stream)), c.summary);
    EXPECT_EQ(readFile(printer.jobFile(std::stoi(c.summary.substr(4)), "txt")), c.listing) << c.stream;
  }
}

TEST(VirtualPrinter, KeepsAJobUpToItsSizeLimit) {
  VirtualPrinter printer({"--max-job-bytes", "4"});
  EXPECT_EQ(printJob(printer, unhex("1B 40 1B 69 1B 6D 1B 40")),
            "job 1: 8 bytes, 0 bands, 1 cut, 0 drawer kicks, 0 status queries");
  EXPECT_EQ(readFile(printer.jobFile(1, "txt")),
            "0 ESC @ initialise\n2 ESC i cut\n"
            "tillprint-virtual: offset 4: the job is over 4 bytes; 4 more were not kept\n");
}

TEST(VirtualPrinter, KeepsEachJobsBytes) {
  // The bytes as received, band data and all; for a job over the limit, only
  // only the bytes kept, so the file always matches the listing beside it.
  const std::pair<const char*, const char*> cases[] = {
      {"", "1B 40 1D 76 30 00 01 00 02 00 10 04 1D 56 00"},
      {"4", "1B 40 1B 69 1B 6D"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> options;
    if (*c.first) options = {"--max-job-bytes", c.first};
    VirtualPrinter printer(options);
    std::string bytes = unhex(c.second);
    printJob(printer, bytes);
    EXPECT_EQ(hex(readFile(printer.jobFile(1, "bin"))), hex(*c.first ? bytes.substr(0, 4) : bytes)) << c.second;
  }
}

TEST(VirtualPrinter, OperatorLines) {
  VirtualPrinter printer;
  const std::pair<const char*, const char*> cases[] = {
      {"status", "state: paper ok, cover closed, drawer closed"},
      {"  paper \t near-end \r", "state: paper near-end, cover closed, drawer closed"},
      {"paper empty", "unknown command: paper empty (paper ok|near-end|out, cover open|closed, drawer "
                      "open|closed, status, quit)"},
      {"Paper ok", "unknown command: Paper ok (paper ok|near-end|out, cover open|closed, drawer "
                   "open|closed, status, quit)"},
      {"quit", "quitting"},
  };
  for (const auto& [line, answer] : cases) EXPECT_EQ(printer.command(line), answer) << line;
  EXPECT_EQ(printer.wait(), 0);
}

TEST(VirtualPrinter, OutlivesTheEndOfItsInputAndStopsOnSignal) {
  VirtualPrinter printer;
  printer.closeInput();
  EXPECT_EQ(printJob(printer, unhex("1B 40")), "job 1: 2 bytes, 0 bands, 0 cuts, 0 drawer kicks, 0 status queries");
  EXPECT_EQ(printer.stop(), 0);
}

TEST(VirtualPrinter, KeepsTheJobInHandWhenStopped) {
  VirtualPrinter printer;
  PrinterConnection host(printer.port());
  host.send(unhex("1B 40 10 04 01"));
  EXPECT_EQ(hex(host.receive(1)), "12");
  EXPECT_EQ(printer.stop(), 0);
  EXPECT_EQ(readFile(printer.jobFile(1, "txt")),
            "0 ESC @ initialise\n2 DLE EOT status query 1 (printer)\n"
            "tillprint-virtual: the printer stopped before the job ended\n");
}

TEST(VirtualPrinter, RefusesBadArguments) {
  const std::vector<std::string> cases[] = {
      {"--listen", "127.0.0.1"}, {"--listen", "127.0.0.1:65536"}, {"--listen", "127.0.0.1:x"},
      {"--paper", "empty"},      {"--cover", "shut"},             {"--max-job-bytes", "0"},
      {"--out"},                 {"--bogus", "1"},
  };
  for (const std::vector<std::string>& options : cases) {
    std::vector<std::string> argv = {TILLPRINT_VIRTUAL_BIN};
    argv.insert(argv.end(), options.begin(), options.end());
    testsupport::RunResult run = testsupport::runProgram(argv);
    EXPECT_EQ(run.status, 2) << options[0];
    EXPECT_EQ(run.err.rfind("usage: tillprint-virtual ", 0), 0u) << options[0];
  }
}

TEST(VirtualPrinter, HelpExitsZero) {
  testsupport::RunResult run = testsupport::runProgram({TILLPRINT_VIRTUAL_BIN, "--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("usage: tillprint-virtual ", 0), 0u) << run.out;
  for (const char* option : {"--idle-timeout", "--dots", "--dpi", "--max-job-bytes", "paper ok|near-end|out"}) {
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(run.err, "");
}

TEST(VirtualPrinter, RefusesBadHeadAndTimeoutValues) {
  const std::vector<std::string> cases[] = {
      {"--dots", "0"},          {"--dots", "512dots"}, {"--dots", "524281"}, {"--dpi", "0"},
      {"--dpi", "100001"},      {"--dpi", "-180"},     {"--idle-timeout", "-1"},
      {"--idle-timeout", "1s"}, {"--idle-timeout", "86401"}, {"--dots"},
  };
  for (const std::vector<std::string>& options : cases) {
    std::vector<std::string> argv = {TILLPRINT_VIRTUAL_BIN};
    argv.insert(argv.end(), options.begin(), options.end());
    testsupport::RunResult run = testsupport::runProgram(argv);
    EXPECT_EQ(run.status, 2) << options[0] << " " << (options.size() > 1 ? options[1] : "");
    EXPECT_EQ(run.err.rfind("usage: tillprint-virtual ", 0), 0u) << options[0];
  }
}

// A band of the given width in bytes and one row: its first and last dots
// set, and one dot at every byte's first bit.
std::string markedBand(unsigned bytesPerRow) {
  std::string band = unhex("1D 76 30 00") + static_cast<char>(bytesPerRow % 256) +
                     static_cast<char>(bytesPerRow / 256) + unhex("01 00");
  for (unsigned i = 0; i < bytesPerRow; ++i) band += static_cast<char>(i + 1 == bytesPerRow ? 0x81 : 0x80);
  return band;
}

struct HeadCase {
  std::vector<std::string> options;
  unsigned bandBytes;
  std::string bandLine;  // the listing's line for the band
  std::string feedLine;  // for ESC J 21
  unsigned paperDots;    // the picture's paper width
};

TEST(VirtualPrinter, PrintsAtItsHeadsWidthAndResolution) {
  const HeadCase cases[] = {
      // today's: as wide as the widest band, feeds at 203 dpi
      {{}, 72, "2 GS v 0 band 72 bytes x 1 row", "82 ESC J feed 21 dots (2.6 mm at 203 dpi)", 576},
      // a 512-dot 180 dpi head (80 mm paper): a 576-dot band loses its last 64 dots
      {{"--dots", "512", "--dpi", "180"}, 72,
       "2 GS v 0 band 72 bytes x 1 row (576 dots: 64 past the 512-dot head are lost)",
       "82 ESC J feed 21 dots (3.0 mm at 180 dpi)", 512},
      {{"--dots", "512", "--dpi", "180"}, 64, "2 GS v 0 band 64 bytes x 1 row",
       "74 ESC J feed 21 dots (3.0 mm at 180 dpi)", 512},
      // 58 mm paper at 180 dpi: 360 dots, 45 bytes exactly
      {{"--dots", "360", "--dpi", "180"}, 45, "2 GS v 0 band 45 bytes x 1 row",
       "55 ESC J feed 21 dots (3.0 mm at 180 dpi)", 360},
      {{"--dots", "360"}, 48, "2 GS v 0 band 48 bytes x 1 row (384 dots: 24 past the 360-dot head are lost)",
       "58 ESC J feed 21 dots (2.6 mm at 203 dpi)", 360},
  };
  for (const HeadCase& c : cases) {
    std::string name = c.options.empty() ? "default" : c.options[1];
    VirtualPrinter printer(c.options);
    std::string job = unhex("1B 40") + markedBand(c.bandBytes) + unhex("1B 4A 15 1B 40");
    EXPECT_EQ(printJob(printer, job), "job 1: " + std::to_string(job.size()) +
                                          " bytes, 1 band, 0 cuts, 0 drawer kicks, 0 status queries")
        << name;
    std::string listing = readFile(printer.jobFile(1, "txt"));
    EXPECT_NE(listing.find("\n" + c.bandLine + "\n"), std::string::npos) << name << "\n" << listing;
    EXPECT_NE(listing.find("\n" + c.feedLine + "\n"), std::string::npos) << name << "\n" << listing;

    preview::RgbImage image;
    std::string why;
    ASSERT_TRUE(preview::readPng(printer.jobFile(1, "png"), &image, &why)) << why;
    std::vector<std::string> rows = preview::paperRows(image);
    ASSERT_EQ(rows.size(), 22u) << name;  // the band's row and the feed
    ASSERT_EQ(rows[0].size(), c.paperDots) << name;
    // Each byte's first dot, as far as the head reaches; the band's last dot
    // only where it is on the head.
    std::string want(c.paperDots, '.');
    for (unsigned dot = 0; dot < c.paperDots && dot < 8 * c.bandBytes; dot += 8) want[dot] = '#';
    if (8 * c.bandBytes <= c.paperDots) want[8 * c.bandBytes - 1] = '#';
    EXPECT_EQ(rows[0], want) << name;
  }
}

struct IdleCase {
  std::string name;
  std::string sent;     // spaced hex, before the host goes quiet
  std::string summary;  // "" when no job is kept
  std::string listing;
};

// A host that goes quiet is let go after the idle timeout, its job kept as
// far as it came, and the next host is served.
TEST(VirtualPrinter, LetsAQuietHostGoAfterTheIdleTimeout) {
  const IdleCase cases[] = {
      {"nothing sent", "", "", ""},
      {"inside a band", "1B 40 1D 76 30 00 02 00 02 00 FF",
       "job 1: 11 bytes, 0 bands, 0 cuts, 0 drawer kicks, 0 status queries, error at offset 2",
       "0 ESC @ initialise\n"
       "tillprint-preview: offset 2: GS v 0 band needs 2 x 2 = 4 data bytes, the input has 1\n"
       "tillprint-virtual: no bytes from the host for 1 s; the connection was closed\n"},
  };
  for (const IdleCase& c : cases) {
    VirtualPrinter printer({"--idle-timeout", "1"});
    PrinterConnection quiet(printer.port());
    quiet.send(unhex(c.sent));
    // Waiting behind the quiet one.
    PrinterConnection next(printer.port());
    next.send(unhex("1B 40 1B 69"));
    next.finish();
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(quiet.closedByPrinter(5000)) << c.name;
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_GE(waited.count(), 700) << c.name;
    if (!c.summary.empty()) {
      EXPECT_EQ(printer.waitForLine("job 1:"), c.summary) << c.name;
      EXPECT_EQ(readFile(printer.jobFile(1, "txt")), c.listing) << c.name;
    }
    unsigned number = c.summary.empty() ? 1 : 2;
    EXPECT_EQ(printer.waitForLine("job "),
              "job " + std::to_string(number) + ": 4 bytes, 0 bands, 1 cut, 0 drawer kicks, 0 status queries")
        << c.name;
    EXPECT_TRUE(next.closedByPrinter()) << c.name;
  }
}

// An offline printer holds its host, who waits for the paper: no timeout runs
// then, and it starts afresh once the printer is ready.
TEST(VirtualPrinter, CountsNoIdleTimeWhileOffline) {
  VirtualPrinter printer({"--idle-timeout", "1", "--paper", "out"});
  PrinterConnection host(printer.port());
  host.send(unhex("1B 40 10 04 04"));
  EXPECT_EQ(hex(host.receive(1)), "72");
  EXPECT_FALSE(host.closedByPrinter(2000));
  EXPECT_EQ(printer.command("paper ok"), "state: paper ok, cover closed, drawer closed");
  EXPECT_FALSE(host.closedByPrinter(500));
  host.send(unhex("1B 69"));
  EXPECT_TRUE(host.closedByPrinter(5000));
  EXPECT_EQ(printer.waitForLine("job "), "job 1: 7 bytes, 0 bands, 1 cut, 0 drawer kicks, 1 status query");
  EXPECT_EQ(readFile(printer.jobFile(1, "txt")),
            "0 ESC @ initialise\n2 DLE EOT status query 4 (paper sensor)\n5 ESC i cut\n"
            "tillprint-virtual: no bytes from the host for 1 s; the connection was closed\n");
}

// Given its resolution, the printer's pictures carry it, as the preview's
// do with the same --dpi.
TEST(VirtualPrinter, CarriesItsResolutionInThePicture) {
  VirtualPrinter printer({"--dots", "512", "--dpi", "180"});
  std::string job = unhex("1B 40") + markedBand(64) + unhex("1B 4A 15 1B 40");
  printJob(printer, job);
  std::string png = testsupport::writeTempFile("virtual-180.png", "");
  testsupport::runPreview({"--dpi", "180", "--png", png}, job);
  std::string kept = readFile(printer.jobFile(1, "png"));
  EXPECT_EQ(kept, readFile(png));
  EXPECT_NE(hex(kept).find("70 48 59 73 00 00 1B AF 00 00 1B AF 01"), std::string::npos);
}

}  // namespace
