// tillprint-virtual [--listen HOST:PORT] [--out DIR] [--paper ok|near-end|out]
// [--cover closed|open] [--drawer closed|open] [--max-job-bytes N]: a receipt printer on the network, without paper.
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
    "                         [--drawer closed|open] [--max-job-bytes N]\n";

int g_stopPipe[2] = {-1, -1};

// Only wakes the server; it finishes the job in hand and ends.
extern "C" void onStopSignal(int) {
  int saved = errno;
  char byte = 0;
  ssize_t ignored = write(g_stopPipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

// HOST:PORT, [IPv6]:PORT or :PORT (every address); the port all digits.
bool parseListen(const std::string& text, preview::VirtualPrinterOptions* options) {
  std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = text.substr(0, colon), port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(port) > 65535) {
    return false;
  }
  options->host = host;
  options->port = port;
  return true;
}

bool parseArguments(int argc, char** argv, preview::VirtualPrinterOptions* options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    std::string value = argv[++i];
    if (arg == "--listen") {
      if (!parseListen(value, options)) return false;
    } else if (arg == "--out" && !value.empty()) {
      options->outDir = value;
    } else if (arg == "--paper" && preview::paperNamed(value)) {
      options->state.paper = *preview::paperNamed(value);
    } else if (arg == "--cover" && preview::coverNamed(value)) {
      options->state.cover = *preview::coverNamed(value);
    } else if (arg == "--drawer" && (value == "open" || value == "closed")) {
      options->state.drawerOpen = value == "open";
    } else if (arg == "--max-job-bytes" && !value.empty() && value.size() <= 12 &&
               value.find_first_not_of("0123456789") == std::string::npos && std::stoull(value) > 0) {
      options->maxJobBytes = static_cast<std::size_t>(std::stoull(value));
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  preview::VirtualPrinterOptions options;
  if (!parseArguments(argc, argv, &options)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  struct stat folder {};
  if (stat(options.outDir.c_str(), &folder) != 0 && mkdir(options.outDir.c_str(), 0777) != 0) {
    std::fprintf(stderr, "tillprint-virtual: cannot make %s: %s\n", options.outDir.c_str(), std::strerror(errno));
    return 1;
  }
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
