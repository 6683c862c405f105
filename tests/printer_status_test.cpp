// PrinterStatus=1 through the filter as the spooler runs it, with a fake
// backend wired as cupsd wires one (back channel pipe on descriptor 3, side
// channel socket on descriptor 4) answering the printer's status from a script.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/hex.h"
#include "tests/support/process_runner.h"
#include "tests/support/raster_writer.h"

using namespace testsupport;

namespace {

// How the filter's descriptors 3 and 4 are set up.
enum class Channels { Backend, Fd3RegularFile, Closed };

struct ChannelRun {
  std::string printed;  // every byte the backend received
  std::string err;
  int status = -1;
  std::chrono::steady_clock::time_point canceledAt;  // when SIGTERM was sent
  std::chrono::steady_clock::time_point endedAt;     // when the filter's end was seen
};

// The printer's replies to DLE EOT 1 to 4.
const std::string kAllWell = "12 12 12 12";
const std::string kOutOfPaper = "12 32 12 72";

struct BackendScript {
  std::string bidi = "yes";
  std::string drain = "ok";
  std::string rest = kAllWell;
  std::vector<std::string> answers;
};

// Puts each source descriptor on its target and closes every other one above 2.
void placeDescriptors(std::vector<std::pair<int, int>> moves) {
  for (auto& move : moves) move.first = fcntl(move.first, F_DUPFD, 100);
  for (const auto& move : moves) dup2(move.first, move.second);
  for (int fd = 3; fd < 1024; ++fd) {
    bool kept = false;
    for (const auto& move : moves) kept = kept || move.second == fd;
    if (!kept) close(fd);
  }
}

bool waitWithin(pid_t pid, int* status, std::chrono::steady_clock::time_point deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, status, WNOHANG) == pid) return true;
    timespec step = {0, 10 * 1000 * 1000};
    nanosleep(&step, nullptr);
  }
  kill(pid, SIGKILL);
  waitpid(pid, status, 0);
  return false;
}

// Runs the filter on the raster with the backend playing the printer. With
// cancelOn set, the filter gets SIGTERM once that text is on its standard error;
// with cancelWhenWaiting, once it has its handler and sleeps.
ChannelRun runWithBackend(const std::string& options, const std::string& raster, const BackendScript& script,
                          Channels channels = Channels::Backend, const std::string& cancelOn = "",
                          bool cancelWhenWaiting = false) {
  std::string input = writeTempFile("status-job.ras", raster);
  std::string printedPath = writeTempFile("status-printed.bin", "");
  std::string replyFile = writeTempFile("status-fd3.bin", "\x12\x72\x12\x72");
  int data[2], back[2], side[2], err[2];
  if (pipe(data) || pipe(back) || socketpair(AF_UNIX, SOCK_STREAM, 0, side) || pipe(err)) ADD_FAILURE() << "pipes";

  std::vector<std::string> backendArgs = {FAKE_BACKEND_BIN, printedPath, script.bidi, script.drain, script.rest};
  backendArgs.insert(backendArgs.end(), script.answers.begin(), script.answers.end());
  pid_t backend = fork();
  if (backend == 0) {
    placeDescriptors({{data[0], 0}, {back[1], 3}, {side[1], 4}});
    std::vector<char*> args;
    for (const std::string& a : backendArgs) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  std::vector<std::string> argv = {filterPath(), "42", "user", "title", "1", options};
  pid_t filter = fork();
  if (filter == 0) {
    int in = open(input.c_str(), O_RDONLY);
    std::vector<std::pair<int, int>> moves = {{in, 0}, {data[1], 1}, {err[1], 2}};
    if (channels == Channels::Backend) moves.insert(moves.end(), {{back[0], 3}, {side[0], 4}});
    if (channels == Channels::Fd3RegularFile) moves.insert(moves.end(), {{open(replyFile.c_str(), O_RDONLY), 3}, {side[0], 4}});
    placeDescriptors(moves);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  for (int fd : {data[0], data[1], back[0], back[1], side[0], side[1], err[1]}) close(fd);

  ChannelRun run;
  auto started = std::chrono::steady_clock::now();
  auto deadline = started + std::chrono::seconds(30);
  bool canceled = cancelOn.empty() && !cancelWhenWaiting;
  if (cancelWhenWaiting) {
    EXPECT_TRUE(waitForHandler(filter, SIGTERM) && waitUntilWaiting(filter)) << "the filter did not come to wait";
    kill(filter, SIGTERM);
    run.canceledAt = std::chrono::steady_clock::now();
    canceled = true;
  }
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fd = {err[0], POLLIN, 0};
    if (poll(&fd, 1, 100) <= 0) continue;
    ssize_t got = read(err[0], buffer, sizeof buffer);
    if (got <= 0) break;
    run.err.append(buffer, static_cast<std::size_t>(got));
    if (!canceled && !cancelOn.empty() && run.err.find(cancelOn) != std::string::npos) {
      kill(filter, SIGTERM);
      run.canceledAt = std::chrono::steady_clock::now();
      canceled = true;
    }
  }
  close(err[0]);
  int status = 0;
  EXPECT_TRUE(waitWithin(filter, &status, deadline)) << "the filter did not end";
  run.endedAt = std::chrono::steady_clock::now();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  int backendStatus = 0;
  EXPECT_TRUE(waitWithin(backend, &backendStatus, deadline + std::chrono::seconds(5))) << "the backend did not end";
  std::ifstream printed(printedPath, std::ios::binary);
  run.printed.assign(std::istreambuf_iterator<char>(printed), std::istreambuf_iterator<char>());
  for (const std::string& path : {input, printedPath, replyFile}) std::remove(path.c_str());
  return run;
}

// One blank page: its framing is all it prints.
std::string blankJob() { return writeRaster({drawnPage({"....", "...."}, 8)}); }

const std::string kPrologue = "1B 40 1F 28 73 01 00 00";
const std::string kPage = "00 1D 0C";
const std::string kEpilogue = "1B 40";
// DLE EOT 2 (offline cause) and DLE EOT 4 (paper sensor).
const std::string kQuery = "10 04 02 10 04 04";

const std::string kDone = "PAGE: 1 1\nINFO: Ready to print.\n";

// The log line of an answered check, with the replies to DLE EOT 2 and 4.
std::string replies(const char* when, const char* offlineCause, const char* paperSensor) {
  return std::string("DEBUG: Printer status ") + when + ": offline cause " + offlineCause + ", paper sensor " +
         paperSensor + "\n";
}
const std::string kBeforeWell = replies("before the job", "12", "12");
const std::string kAfterWell = replies("after the job", "12", "12");
const std::string kNoReply = "DEBUG: No status reply from the printer within 1 s - printing without status checks\n";
const std::string kPaperOut = "STATE: +media-empty-error\nINFO: Printer is out of paper - load a new roll\n";
const std::string kPaperBack = "STATE: -media-empty-error\nINFO: Printer ready\n";

std::string join(std::initializer_list<std::string> parts) {
  std::string all;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    all += (all.empty() ? "" : " ") + part;
  }
  return all;
}

struct ReplyCase {
  const char* what;
  std::vector<std::string> answers;  // to each DLE EOT in turn; then all well
  std::string printed;
  std::string err;
  bool queryInBand = false;  // the page's one row holds DLE EOT 2 as its dots
};

// One row whose dots are the bytes 10 04 02 at the left: a printer reads DLE
// EOT 2 in the band and answers it before the check after the job.
std::string queryInBandJob() { return writeRaster({drawnPage({"...#.........#........#."}, 1)}); }

TEST(PrinterStatus, RepliesAreReadOnlyFromBytesWithTheFixedBits) {
  const std::string plain = join({kPrologue, kQuery, kPage, kEpilogue, kQuery});
  const std::string silent = join({kPrologue, kQuery, kPage, kEpilogue});
  const ReplyCase cases[] = {
      {"all well", {}, plain, kBeforeWell + "PAGE: 1 1\n" + kAfterWell + "INFO: Ready to print.\n"},
      // Near end is reported for the job's time and cleared as it exits.
      {"paper near end", {"12", "1E", "12", "1E"}, plain,
       replies("before the job", "12", "1E") + "STATE: +media-low-report\nPAGE: 1 1\n" +
           replies("after the job", "12", "1E") + "STATE: -media-low-report\nINFO: Ready to print.\n"},
      // The answer to DLE EOT in band data (7E: cover open, paper out, error)
      // comes before the replies to the check after the job and is not taken
      // for one of them.
      {"stray reply first", {"12", "12", "7E", "12", "12"},
       join({kPrologue, kQuery, "00 1D 76 30 00 04 00 01 00 10 04 02", kPage, kEpilogue, kQuery}),
       kBeforeWell + "PAGE: 1 1\n" + kAfterWell + "INFO: Ready to print.\n", true},
      // Bytes without the fixed bits are never replies.
      {"garbage around the replies", {"00 FF 80 12 01", "93 12 FF"}, plain,
       kBeforeWell + "PAGE: 1 1\n" + kAfterWell + "INFO: Ready to print.\n"},
      {"garbage that looks out of paper", {"F2 12", "F3 12"}, plain,
       kBeforeWell + "PAGE: 1 1\n" + kAfterWell + "INFO: Ready to print.\n"},
      // One reply of two is no answer: the job goes on without status.
      {"partial reply", {"12", "-"}, silent, kNoReply + kDone},
      {"no reply", {"-", "-"}, silent, kNoReply + kDone},
      {"reply after the bound", {"w1300 12", "12"}, silent, kNoReply + kDone},
      {"reply within the bound", {"w300 12", "12"}, plain,
       kBeforeWell + "PAGE: 1 1\n" + kAfterWell + "INFO: Ready to print.\n"},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.what);
    BackendScript script;
    script.answers = c.answers;
    // The silent cases stay silent after the scripted answers too.
    if (c.err.find("No status reply") != std::string::npos) script.rest = "-";
    ChannelRun r = runWithBackend("PrinterStatus=1", c.queryInBand ? queryInBandJob() : blankJob(), script);
    EXPECT_EQ(hex(r.printed), c.printed);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, 0);
  }
}

TEST(PrinterStatus, PaperAndCoverHoldTheJobUntilTheyClear) {
  struct WaitCase {
    const char* what;
    std::string options;
    std::vector<std::string> answers;
    std::string rest;
    std::string printed;
    std::string err;
    int status;
  };
  const WaitCase cases[] = {
      // Stopped by paper end (32) and the sensor's paper end (72), twice, then loaded.
      {"paper out, then loaded", "PrinterStatus=1", {"32", "72", "32", "72"}, kAllWell,
       join({kPrologue, kQuery, kQuery, kQuery, kPage, kEpilogue, kQuery}),
       replies("before the job", "32", "72") + kPaperOut + kPaperBack + "PAGE: 1 1\n" + kAfterWell +
           "INFO: Ready to print.\n",
       0},
      {"cover open, then closed", "PrinterStatus=1", {"16", "12"}, kAllWell,
       join({kPrologue, kQuery, kQuery, kPage, kEpilogue, kQuery}),
       replies("before the job", "16", "12") +
           "STATE: +cover-open-error\nINFO: Printer cover is open - close it\nSTATE: -cover-open-error\nINFO: Printer ready\n"
           "PAGE: 1 1\n" + kAfterWell + "INFO: Ready to print.\n",
       0},
      // StatusWait passes: nothing printed, the epilogue as for a job without pages.
      {"paper never loaded", "PrinterStatus=1 StatusWait=1", {}, kOutOfPaper, join({kPrologue, kQuery, kEpilogue}),
       replies("before the job", "32", "72") + kPaperOut +
           "ERROR: Printer not ready after 1 seconds (out of paper) - job stopped\nSTATE: -media-empty-error\n",
       1},
      // The roll ran out during the job: the queue shows it until paper is loaded.
      {"paper out after the job", "PrinterStatus=1", {"12", "12", "32", "72"}, kAllWell,
       join({kPrologue, kQuery, kPage, kEpilogue, kQuery, kQuery}),
       kBeforeWell + "PAGE: 1 1\n" + replies("after the job", "32", "72") + kPaperOut + kPaperBack +
           "INFO: Ready to print.\n",
       0},
      {"paper out after the job, never loaded", "PrinterStatus=1 StatusWait=1", {"12", "12"}, kOutOfPaper,
       join({kPrologue, kQuery, kPage, kEpilogue, kQuery}),
       kBeforeWell + "PAGE: 1 1\n" + replies("after the job", "32", "72") + kPaperOut +
           "ERROR: Printer not ready after 1 seconds (out of paper) - job stopped\nSTATE: -media-empty-error\n",
       1},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.what);
    BackendScript script;
    script.answers = c.answers;
    script.rest = c.rest;
    ChannelRun r = runWithBackend(c.options, blankJob(), script);
    EXPECT_EQ(hex(r.printed), c.printed);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
  }
}

TEST(PrinterStatus, CancelWhileWaitingEndsTheJobAsACancelDoes) {
  BackendScript script;
  script.rest = kOutOfPaper;
  ChannelRun r = runWithBackend("PrinterStatus=1", blankJob(), script, Channels::Backend, "INFO: Printer is out of paper");
  EXPECT_EQ(hex(r.printed), join({kPrologue, kQuery, kEpilogue}));
  // The printer is still out of paper: its alert stays up, and no error line
  // stays on the queue as its message.
  EXPECT_EQ(r.err, replies("before the job", "32", "72") + kPaperOut);
  EXPECT_EQ(r.status, 0);
}

// A job cancelled while the paper was out left the alert on the queue; the
// next job's check clears it once the printer says it has paper.
TEST(PrinterStatus, AnAlertLeftByAnEarlierJobIsClearedByTheNextAnswer) {
  struct Case {
    const char* reasons;  // the queue's, as the spooler gives them
    std::string cleared;
  } cases[] = {
      {"media-empty-error", "STATE: -media-empty-error\n"},
      {"cups-waiting-for-job-completed,cover-open-error,media-low-report",
       "STATE: -cover-open-error\nSTATE: -media-low-report\n"},
      {"media-empty-error-x,none", ""},
  };
  for (const Case& c : cases) {
    setenv("PRINTER_STATE_REASONS", c.reasons, 1);
    ChannelRun r = runWithBackend("PrinterStatus=1", blankJob(), BackendScript{});
    unsetenv("PRINTER_STATE_REASONS");
    EXPECT_EQ(r.err, kBeforeWell + c.cleared + "PAGE: 1 1\n" + kAfterWell + "INFO: Ready to print.\n") << c.reasons;
  }
}

// Without a limit the job waits as long as the paper is out, and says so
// again every few seconds: the filters before this one write messages of
// their own, which would replace the alert's.
TEST(PrinterStatus, WithoutALimitTheAlertIsSaidAgainUntilPaperIsLoaded) {
  BackendScript script;
  // Out of paper at the check before the job and for four rounds after it (about 4 s).
  script.answers = {"32", "72", "32", "72", "32", "72", "32", "72", "32", "72"};
  ChannelRun r = runWithBackend("PrinterStatus=1", blankJob(), script);
  EXPECT_EQ(hex(r.printed), join({kPrologue, kQuery, kQuery, kQuery, kQuery, kQuery, kQuery, kPage, kEpilogue, kQuery}));
  const std::string head = replies("before the job", "32", "72") + kPaperOut;
  const std::string tail = kPaperBack + "PAGE: 1 1\n" + kAfterWell + "INFO: Ready to print.\n";
  ASSERT_GE(r.err.size(), head.size() + tail.size()) << r.err;
  EXPECT_EQ(r.err.substr(0, head.size()), head);
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail);
  // Between them only the alert again, at least once.
  std::string between = r.err.substr(head.size(), r.err.size() - head.size() - tail.size());
  EXPECT_FALSE(between.empty()) << "the alert was said once only";
  for (std::size_t at = 0; at < between.size(); at += kPaperOut.size())
    EXPECT_EQ(between.substr(at, kPaperOut.size()), kPaperOut) << r.err;
  EXPECT_EQ(r.status, 0);
}

// A backend answers the side channel only once it has started up (the socket
// backend after its SNMP probe, about 4 s): the job waits for that answer
// and then checks the printer as from a backend that answered at once.
TEST(PrinterStatus, ABackendStillStartingUpIsWaitedFor) {
  BackendScript script;
  script.bidi = "yes2500";
  script.answers = {"32", "72"};
  ChannelRun r = runWithBackend("PrinterStatus=1", blankJob(), script);
  EXPECT_EQ(hex(r.printed), join({kPrologue, kQuery, kQuery, kPage, kEpilogue, kQuery}));
  const std::string said = "DEBUG: The backend answered on the side channel after ";
  ASSERT_EQ(r.err.compare(0, said.size(), said), 0) << r.err;
  double seconds = std::stod(r.err.substr(said.size()));
  EXPECT_GE(seconds, 2.5);
  EXPECT_LT(seconds, 10.0);
  EXPECT_EQ(r.err.substr(r.err.find('\n') + 1),
            replies("before the job", "32", "72") + kPaperOut + kPaperBack + "PAGE: 1 1\n" + kAfterWell +
                "INFO: Ready to print.\n");
  EXPECT_EQ(r.status, 0);
}

// SIGTERM ends the wait for a backend that does not answer at once, as it
// ends the wait for paper: the job is closed as a cancelled job, without an error.
TEST(PrinterStatus, CancelWhileWaitingForTheBackendEndsTheJob) {
  BackendScript script;
  script.bidi = "silent";
  ChannelRun r = runWithBackend("PrinterStatus=1", blankJob(), script, Channels::Backend, "", true);
  EXPECT_EQ(hex(r.printed), join({kPrologue, kEpilogue}));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_LT(r.endedAt - r.canceledAt, std::chrono::seconds(3)) << "the filter went on waiting after SIGTERM";
}

TEST(PrinterStatus, NoQueryWithoutATwoWayConnection) {
  struct ChannelCase {
    const char* what;
    std::string options;
    std::string bidi;
    std::string drain;
    Channels channels;
    std::string err;  // before the usual lines; a line ending in "*" stands for any reason
  };
  const ChannelCase cases[] = {
      {"option off", "", "yes", "ok", Channels::Backend, ""},
      {"option 0", "PrinterStatus=0", "yes", "ok", Channels::Backend, ""},
      {"backend says one-way", "PrinterStatus=1", "no", "ok", Channels::Backend,
       "DEBUG: No printer status: the connection to the printer is not bidirectional\n"},
      {"backend cannot tell", "PrinterStatus=1", "notimpl", "ok", Channels::Backend,
       "DEBUG: No printer status: the backend cannot tell whether the connection is bidirectional\n"},
      // The wait for a backend starting up is bounded; the shop is told the job has no check.
      {"side channel never answers", "PrinterStatus=1", "silent", "ok", Channels::Backend,
       "INFO: No paper or cover check for this job - the printer connection did not answer within 10 s\n"},
      // Writing the request to a closed side channel must not end the job with SIGPIPE.
      {"side channel closed", "PrinterStatus=1", "closed", "ok", Channels::Backend, "DEBUG: No printer status: *\n"},
      // A file on descriptor 3 (it holds reply-shaped bytes) is never read.
      {"descriptor 3 a file", "PrinterStatus=1", "yes", "ok", Channels::Fd3RegularFile, ""},
      // libcups would spin forever on a closed back channel.
      {"descriptors 3 and 4 closed", "PrinterStatus=1", "yes", "ok", Channels::Closed, ""},
  };
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.what);
    BackendScript script;
    script.bidi = c.bidi;
    script.drain = c.drain;
    ChannelRun r = runWithBackend(c.options, blankJob(), script, c.channels);
    EXPECT_EQ(hex(r.printed), join({kPrologue, kPage, kEpilogue}));
    std::string err = r.err;
    // Whether the closed channel fails the write or the read is a race.
    std::size_t any = c.err.find("*\n");
    if (any != std::string::npos && err.size() > any) err = err.substr(0, any) + "*" + err.substr(err.find('\n'));
    EXPECT_EQ(err, c.err + kDone);
    EXPECT_EQ(r.status, 0);
  }
}

TEST(PrinterStatus, UnansweredDrainStillLetsTheCheckRun) {
  BackendScript script;
  script.drain = "silent";
  script.answers = {"12", "1E", "12", "1E"};
  ChannelRun r = runWithBackend("PrinterStatus=1", blankJob(), script);
  EXPECT_EQ(hex(r.printed), join({kPrologue, kQuery, kPage, kEpilogue, kQuery}));
  EXPECT_EQ(r.err, replies("before the job", "12", "1E") + "STATE: +media-low-report\nPAGE: 1 1\n" +
                       replies("after the job", "12", "1E") + "STATE: -media-low-report\nINFO: Ready to print.\n");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
