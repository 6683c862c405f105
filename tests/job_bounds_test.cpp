// What a job cannot make the filter do: print a page without end, wait on a
// queue PPD that is not a file, wait on for input after SIGTERM, or take a
// job's wordy value for a number without saying so.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/expected_output.h"
#include "tests/support/hex.h"
#include "tests/support/process_runner.h"
#include "tests/support/raster_writer.h"

using namespace testsupport;

namespace {

using Clock = std::chrono::steady_clock;

const std::string kBlankJob = "1B 40 1F 28 73 01 00 00 00 1D 0C 1B 40";
const std::string kDone = "PAGE: 1 1\nINFO: Ready to print.\n";

RasterPage blankPage() { return drawnPage({"....", "...."}, 8); }

// A job's numeric value is read from its leading digits. One without any is
// taken as 0, as before, and the log names the option and the value.
TEST(JobOptions, AValueWithoutALeadingDigitIsWarnedOfAndTakenAsZero) {
  struct Case {
    std::string options;
    const char* sameBytesAs;  // the options that print the same
    std::string warnings;
  } cases[] = {
      {"Cutting=after", "Cutting=0",
       "WARNING: Option \"Cutting\" has the value \"after\", which does not start with a digit; it is taken as 0\n"},
      {"Cutting=3 FeedDist=two", "Cutting=3 FeedDist=0",
       "WARNING: Option \"FeedDist\" has the value \"two\", which does not start with a digit; it is taken as 0\n"},
      // A sign is not a digit.
      {"CashDrawer=-1", "CashDrawer=0",
       "WARNING: Option \"CashDrawer\" has the value \"-1\", which does not start with a digit; it is taken as 0\n"},
      {"Beeper=", "Beeper=0",
       "WARNING: Option \"Beeper\" has the value \"\", which does not start with a digit; it is taken as 0\n"},
      // A bare name is "true" to the option parser.
      {"CutEach", "CutEach=0",
       "WARNING: Option \"CutEach\" has the value \"true\", which does not start with a digit; it is taken as 0\n"},
      // One line per option, in the order the parser keeps them.
      {"Cutting=after Beeper=twice", "",
       "WARNING: Option \"Beeper\" has the value \"twice\", which does not start with a digit; it is taken as 0\n"
       "WARNING: Option \"Cutting\" has the value \"after\", which does not start with a digit; it is taken as 0\n"},
      // Control bytes cannot start a spooler message of their own, and a long value is cut short.
      {"Cutting='x\nSTATE: +media-empty-error'", "Cutting=0",
       "WARNING: Option \"Cutting\" has the value \"x?STATE: +media-empty-error\", which does not start with a digit; "
       "it is taken as 0\n"},
      {"Cutting=" + std::string(50, 'y'), "Cutting=0",
       "WARNING: Option \"Cutting\" has the value \"" + std::string(40, 'y') +
           "...\", which does not start with a digit; it is taken as 0\n"},
      // Leading digits are a number, whatever follows them, and the log says
      // how a receipt option's value with a unit is read.
      {"Cutting=3rd Resolution=203dpi", "Cutting=3", "WARNING: Cutting=3rd is 3: Cut after the job\n"},
      {"FeedDist=12mm", "FeedDist=12", "WARNING: FeedDist=12mm is 12 steps of 3 mm, 36 mm\n"},
      {"DrawerPulse=75ms CashDrawer=1", "DrawerPulse=75 CashDrawer=1", "WARNING: DrawerPulse=75ms is a drawer pulse of 75 ms\n"},
      // A number outside the choices names them and what the job does instead.
      {"Cutting=9", "Cutting=0",
       "WARNING: Cutting=9 is not one of its choices (0 No cut (printers without a cutter), 1 Cut before the job, "
       "2 Partial cut before the job, 3 Cut after the job, 4 Partial cut after the job); the job is printed as "
       "with 0: No cut (printers without a cutter)\n"},
      {"BlankSpace=7", "BlankSpace=1",
       "WARNING: BlankSpace=7 is not one of its choices (0 Print every row of the page (3.3 m of paper a receipt on "
       "the 3276 mm page), 1 Skip blank rows at the page end, 2 Skip blank rows at the page start and end); the job "
       "is printed as with 1: Skip blank rows at the page end\n"},

      // Options that take any number up to their largest say only what is held to it.
      {"FeedDist=12 DrawerPulse=75", "FeedDist=12 DrawerPulse=75", ""},
      {"FeedDist=150", "FeedDist=100",
       "WARNING: FeedDist=150 is more than 100, the most it takes; it is taken as 100, 100 steps of 3 mm, 300 mm\n"},
      // Not a number, and not warned of as one.
      {"PageSize=A4", "", ""},
      // A name in another case is the other warning only.
      {"cutting=after", "", "WARNING: Option \"cutting\" is not known; the filter reads \"Cutting\"\n"},
  };
  const std::string raster = writeRaster({blankPage()});
  for (const Case& c : cases) {
    RunResult r = runFilter(c.options, raster);
    RunResult same = runFilter(c.sameBytesAs, raster);
    EXPECT_EQ(hex(r.out), hex(same.out)) << c.options;
    EXPECT_EQ(r.err, c.warnings + kDone) << c.options;
    EXPECT_EQ(r.status, 0) << c.options;
  }
}

// A page prints at most 9999 copies, CUPS's own default limit; the count is
// an unsigned 32-bit header field, and 2^32 - 1 printed for ever.
TEST(Copies, APageAskingForMoreThan9999PrintsThatMany) {
  const Drawing picture = {"#..#", ".##."};
  struct Case {
    unsigned asked;
    std::string warning;
  } cases[] = {
      {9999, ""},
      {10000, "WARNING: Page 1 asks for 10000 copies; it prints 9999, the most a page prints\n"},
      {0x80000000u, "WARNING: Page 1 asks for 2147483648 copies; it prints 9999, the most a page prints\n"},
      {0xFFFFFFFFu, "WARNING: Page 1 asks for 4294967295 copies; it prints 9999, the most a page prints\n"},
  };
  for (const Case& c : cases) {
    RasterPage page = drawnPage(picture, 8);
    page.numCopies = c.asked;
    RunResult r = runFilter("ImageAlgorithm=0", writeRaster({page}));
    EXPECT_EQ(hex(r.out), onePageJob(bandsOf(picture, 9999))) << c.asked;
    EXPECT_EQ(r.err, c.warning + "PAGE: 1 9999\nINFO: Ready to print.\n") << c.asked;
    EXPECT_EQ(r.status, 0) << c.asked;
  }
  // Each page is bounded on its own, and a page within the bound keeps its count.
  RasterPage many = drawnPage(picture, 8), two = drawnPage(picture, 8);
  many.numCopies = 0xFFFFFFFFu;
  two.numCopies = 2;
  RunResult r = runFilter("ImageAlgorithm=0", writeRaster({two, many, many}));
  EXPECT_EQ(r.err,
            "PAGE: 1 2\n"
            "WARNING: Page 2 asks for 4294967295 copies; it prints 9999, the most a page prints\nPAGE: 2 9999\n"
            "WARNING: Page 3 asks for 4294967295 copies; it prints 9999, the most a page prints\nPAGE: 3 9999\n"
            "INFO: Ready to print.\n");
}

// PPD names the queue's PPD; anything but a regular file there is not opened
// for reading: a FIFO would hold the job in open() until something wrote to it.
TEST(QueuePpdPath, AnythingButARegularFileGivesTheBuiltInDefaults) {
  const std::string dir = writeTempFile("ppd-dir-marker", "");
  const std::string fifo = dir + ".fifo";
  const std::string folder = dir + ".folder";
  unlink(fifo.c_str());
  rmdir(folder.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // Should the filter wait on the FIFO after all, a writer comes after 5 s so
  // that the test fails instead of hanging.
  std::atomic<bool> done{false};
  std::thread unblock([&] {
    for (int i = 0; i < 50 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) close(fd);
  });
  const std::string raster = writeRaster({blankPage()});
  for (const std::string& path : {fifo, folder, std::string("/dev/null")}) {
    RunOptions options;
    options.input = raster;
    options.env = {"PPD=" + path};
    Clock::time_point start = Clock::now();
    RunResult r = runProgram({filterPath(), "1", "user", "title", "1", ""}, options);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4)) << path << ": the filter waited on the PPD";
    EXPECT_EQ(hex(r.out), kBlankJob) << path;
    EXPECT_EQ(r.err, "DEBUG: Using built-in defaults: the PPD file \"" + path + "\" is not a regular file\n" + kDone);
    EXPECT_EQ(r.status, 0) << path;
  }
  done = true;
  unblock.join();
  unlink(fifo.c_str());
  rmdir(folder.c_str());
}

// SIGTERM while the filter waits for raster that does not come (the filter
// before it stalled): the filter ends at once, as a cancelled job does.
TEST(Cancel, SigtermEndsAWaitForInput) {
  const std::string whole = writeRaster({drawnPage(std::vector<std::string>(100, std::string(64, '#')), 8)});
  struct Case {
    const char* what;
    std::string sent;  // then nothing more, with the pipe still open
    std::string printed;
    std::string err;
    int status;
  } cases[] = {
      // Cancelled without a page: no error line, which the queue would keep as its message.
      {"before any byte", "", "1B 40 1F 28 73 01 00 00 1B 40", "", 0},
      // A page cancelled while it is read prints nothing, and is closed.
      {"inside a page", whole.substr(0, whole.size() / 2), kBlankJob, kDone, 0},
  };
  for (const Case& c : cases) {
    int in[2], out[2], err[2];
    ASSERT_EQ(pipe(in) | pipe(out) | pipe(err), 0);
    pid_t pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
      execProgram({filterPath(), "1", "user", "title", "1", "ImageAlgorithm=0"});
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    ASSERT_EQ(write(in[1], c.sent.data(), c.sent.size()), static_cast<ssize_t>(c.sent.size()));
    EXPECT_TRUE(waitForHandler(pid, SIGTERM)) << c.what;
    EXPECT_TRUE(waitUntilWaiting(pid, in[1])) << c.what;
    kill(pid, SIGTERM);
    Clock::time_point signalled = Clock::now();
    std::string got[2];
    int fds[2] = {out[0], err[0]};
    bool open[2] = {true, true};
    while ((open[0] || open[1]) && Clock::now() - signalled < std::chrono::seconds(5)) {
      pollfd want[2] = {{fds[0], static_cast<short>(open[0] ? POLLIN : 0), 0},
                        {fds[1], static_cast<short>(open[1] ? POLLIN : 0), 0}};
      if (poll(want, 2, 100) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        if (!want[i].revents) continue;
        char buffer[4096];
        ssize_t n = read(fds[i], buffer, sizeof buffer);
        if (n <= 0) open[i] = false;
        else got[i].append(buffer, static_cast<std::size_t>(n));
      }
    }
    int status = 0;
    bool ended = false;
    while (!ended && Clock::now() - signalled < std::chrono::seconds(5)) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    for (int fd : {in[1], out[0], err[0]}) close(fd);
    EXPECT_TRUE(ended) << c.what << ": the filter went on waiting for input after SIGTERM";
    EXPECT_EQ(hex(got[0]), c.printed) << c.what;
    EXPECT_EQ(got[1], c.err) << c.what;
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status) << c.what;
  }
}

}  // namespace
