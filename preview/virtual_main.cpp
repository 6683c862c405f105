// tillprint-virtual [--listen HOST:PORT] [--out DIR] [--paper ok|near-end|out]
// [--cover closed|open] [--drawer closed|open] [--max-job-bytes N] [--idle-timeout SECONDS]
// [--dots N] [--dpi N] | --help: a receipt printer on the network, without paper.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "preview/printer_state.h"
#include "preview/virtual_printer.h"

namespace {

constexpr char kUsage[] =
    "usage: tillprint-virtual [--listen HOST:PORT] [--out DIR] [--paper ok|near-end|out] [--cover closed|open]\n"
    "                         [--drawer closed|open] [--max-job-bytes N] [--idle-timeout SECONDS]\n"
    "                         [--dots N] [--dpi N]\n";
constexpr char kHelp[] =
    "A network receipt printer without paper: each connection is one job, kept in the output folder as\n"
    "job-N.txt (the listing), job-N.png (the paper) and job-N.bin (the bytes).\n"
    "  --listen HOST:PORT     where to listen (default 127.0.0.1:9100; :9100 every address, port 0 any free one)\n"
    "  --out DIR              where the job files go (default the current folder)\n"
    "  --paper, --cover, --drawer   the state it starts in (default ok, closed, closed)\n"
    "  --max-job-bytes N      bytes of one job it keeps (default 67108864)\n"
    "  --idle-timeout SECONDS a connection quiet this long while the printer waits for it is closed\n"
    "                         (default 60; 0 waits for ever)\n"
    "  --dots N               the print head's width: the paper's width, dots past it lost (default: the\n"
    "                         widest band)\n"
    "  --dpi N                the head's resolution: feeds in millimetres at it (default 203), and the\n"
    "                         picture carries it, to show at its true size\n"
    "  --help                 this text\n"
    "Lines on standard input: paper ok|near-end|out, cover open|closed, drawer open|closed, status, quit.\n";

// A band is at most 65535 bytes wide; a resolution past this is a typing slip.
constexpr unsigned long long kMaxHeadDots = 65535ULL * 8;
// Both limits also fit an unsigned, so the casts in parseArguments() lose nothing.
constexpr unsigned long long kMaxDpi = 100000;

// Digits only, from 1 (or 0 when zero is allowed) to max.
bool parseNumber(const std::string& text, unsigned long long max, bool zeroAllowed, unsigned long long* value) {
  // The digit test refuses signs and spaces, which stoull would accept, and 12 digits at most keep
  // it from throwing on overflow.
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  *value = std::stoull(text);
  return (*value > 0 || zeroAllowed) && *value <= max;
}

// The signal handler writes to [1] and the server is given [0]. Global because a signal handler
// receives no argument of the program's own.
int g_stopPipe[2] = {-1, -1};

// Only wakes the server; it finishes the job in hand and ends.
extern "C" void onStopSignal(int) {
  // write may change errno, which the interrupted code may be about to read.
  int saved = errno;
  char byte = 0;
  // write may be called from a signal handler. The pipe does not block, so a full one cannot hang
  // the handler, and the bytes already in it wake the reader just as well.
  ssize_t ignored = write(g_stopPipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

// HOST:PORT, [IPv6]:PORT or :PORT (every address); the port all digits.
bool parseListen(const std::string& text, preview::VirtualPrinterOptions* options) {
  // The last colon splits, since an IPv6 address holds colons itself: [::1]:9100 gives host [::1],
  // then ::1 once the brackets are off, and port 9100.
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = text.substr(0, colon), port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  // The length is tested before stoul runs, so it cannot throw; five digits can still exceed
  // 65535, hence the last test.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(port) > 65535) {
    return false;
  }
  // Written after all checks, so a refused text leaves the defaults. The host is empty for :PORT.
  options->host = host;
  options->port = port;
  return true;
}

// A repeated option overrides the earlier one. On false, options may be partly filled and must not
// be used.
bool parseArguments(int argc, char** argv, preview::VirtualPrinterOptions* options, bool* help) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      *help = true;
      // Goes on reading, so a wrong argument after --help still ends in the usage error.
      continue;
    }
    // Every option but --help takes a value, so a last argument standing alone is refused whatever
    // its name.
    if (i + 1 >= argc) return false;
    unsigned long long number = 0;
    std::string value = argv[++i];
    if (arg == "--listen") {
      if (!parseListen(value, options)) return false;
    } else if (arg == "--out" && !value.empty()) {
      options->outDir = value;
    } else if (arg == "--paper" && preview::paperNamed(value)) {
      // The condition has already found the name, so the result can be dereferenced.
      options->state.paper = *preview::paperNamed(value);
    } else if (arg == "--cover" && preview::coverNamed(value)) {
      options->state.cover = *preview::coverNamed(value);
    } else if (arg == "--drawer" && (value == "open" || value == "closed")) {
      options->state.drawerOpen = value == "open";
    } else if (arg == "--max-job-bytes" && parseNumber(value, 999999999999ULL, false, &number)) {
      options->maxJobBytes = static_cast<std::size_t>(number);
    } else if (arg == "--idle-timeout" && parseNumber(value, 86400, true, &number)) {
      options->idleTimeoutSeconds = static_cast<unsigned>(number);
    } else if (arg == "--dots" && parseNumber(value, kMaxHeadDots, false, &number)) {
      options->headDots = static_cast<unsigned>(number);
    } else if (arg == "--dpi" && parseNumber(value, kMaxDpi, false, &number)) {
      options->dpi = static_cast<unsigned>(number);
    } else {
      // Reached by an unknown option and also by a known one whose value was refused, because the
      // conditions test both together.
      return false;
    }
  }
  return true;
}

}  // namespace

// Exit status 2 means wrong arguments and 1 a failed setup; otherwise it is the server's own
// result.
int main(int argc, char** argv) {
  preview::VirtualPrinterOptions options;
  bool help = false;
  if (!parseArguments(argc, argv, &options, &help)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
  }
  struct stat folder {};
  // mkdir runs when stat finds nothing and makes one level, so the parent folder must exist. errno
  // in the message is then mkdir's.
  if (stat(options.outDir.c_str(), &folder) != 0 && mkdir(options.outDir.c_str(), 0777) != 0) {
    std::fprintf(stderr, "tillprint-virtual: cannot make %s: %s\n", options.outDir.c_str(), std::strerror(errno));
    return 1;
  }
  // The pipe has to exist before the handlers are installed, or an early signal would write to
  // descriptor -1.
  if (pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "tillprint-virtual: pipe: %s\n", std::strerror(errno));
    return 1;
  }
  struct sigaction stop {};
  stop.sa_handler = onStopSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTERM, &stop, nullptr);
  sigaction(SIGINT, &stop, nullptr);
  std::signal(SIGPIPE, SIG_IGN);  // a host that hangs up must not end the printer
  return preview::runVirtualPrinter(options, g_stopPipe[0]);
}
