#include "preview/virtual_printer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/job_files.h"
#include "preview/printer_replies.h"
#include "preview/stream_parser.h"
#include "printer/status_byte.h"

namespace preview {

namespace {

// Answers the host does not collect are dropped past this, rather than
// growing without bound.
constexpr std::size_t kMaxPendingReplies = 65536;
// An operator's line longer than this is not a command.
constexpr std::size_t kMaxLineBytes = 4096;

constexpr char kProgram[] = "tillprint-virtual: ";
constexpr char kCommandHelp[] = "paper ok|near-end|out, cover open|closed, drawer open|closed, status, quit";

// One connection: one job.
struct Job {
  int fd = -1;
  std::string received;  // the receive buffer: arrived, not yet printed
  std::string printed;   // the job's stream as printed, up to maxJobBytes
  std::size_t dropped = 0;
  std::string replies;   // status answers not yet sent
  StatusQueryFinder finder;
  unsigned queries = 0;
  bool senderDone = false;  // end of input, or the connection failed
  // The host's silence counts from here: when bytes last came, or when the
  // printer last became ready for them after being offline or full.
  std::chrono::steady_clock::time_point quietSince;
  bool counting = false;
  // The printer reads the printed bytes in turn for the commands it answers
  // (GS I, GS r, GS a); a command cut short waits here for the rest.
  std::size_t answeredTo = 0;
  unsigned autoStatusItems = 0;  // GS a n: the items whose changes it reports
  std::string lastAutoStatus;
};

// Bytes that are nothing but DLE EOT n, as a host that only asks for status sends.
bool onlyStatusQueries(std::string_view bytes) {
  if (bytes.size() % 3 != 0) return false;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    auto n = static_cast<unsigned char>(bytes[i + 2]);
    if (static_cast<unsigned char>(bytes[i]) != kDleEot[0] || static_cast<unsigned char>(bytes[i + 1]) != kDleEot[1] ||
        n < 1 || n > 4) {
      return false;
    }
  }
  return true;
}

std::string addressText(const sockaddr_storage& address) {
  char host[INET6_ADDRSTRLEN] = "";
  unsigned port = 0;
  if (address.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
    port = ntohs(in6.sin6_port);
    return "[" + std::string(host) + "]:" + std::to_string(port);
  }
  const auto& in4 = reinterpret_cast<const sockaddr_in&>(address);
  inet_ntop(AF_INET, &in4.sin_addr, host, sizeof host);
  port = ntohs(in4.sin_port);
  return std::string(host) + ":" + std::to_string(port);
}

class Server {
 public:
  Server(const VirtualPrinterOptions& options, int stopFd) : options_(options), state_(options.state), stopFd_(stopFd) {}

  ~Server() {
    if (job_) close(job_->fd);
    if (listenFd_ >= 0) close(listenFd_);
  }

  int run() {
    if (!listen()) return 1;
    while (!quit_) {
      pollfd fds[4];
      nfds_t n = 0;
      int stopAt = -1, stdinAt = -1, listenAt = -1, jobAt = -1;
      stopAt = static_cast<int>(n);
      fds[n++] = {stopFd_, POLLIN, 0};
      if (stdinFd_ >= 0) {
        stdinAt = static_cast<int>(n);
        fds[n++] = {stdinFd_, POLLIN, 0};
      }
      int timeoutMs = -1;
      if (!job_) {
        listenAt = static_cast<int>(n);
        fds[n++] = {listenFd_, POLLIN, 0};
      } else {
        short events = 0;
        if (!job_->senderDone && job_->received.size() < kReceiveBufferBytes) events |= POLLIN;
        timeoutMs = idleWait();
        if (!job_->replies.empty()) events |= POLLOUT;
        // Without events the connection is left out, or a hung-up peer would wake every poll.
        if (events) {
          jobAt = static_cast<int>(n);
          fds[n++] = {job_->fd, events, 0};
        }
      }
      if (poll(fds, n, timeoutMs) < 0) {
        if (errno == EINTR) continue;
        std::fprintf(stderr, "%spoll: %s\n", kProgram, std::strerror(errno));
        return 1;
      }
      if (fds[stopAt].revents) break;
      if (stdinAt >= 0 && fds[stdinAt].revents) readOperator();
      if (listenAt >= 0 && fds[listenAt].revents) acceptJob();
      if (jobAt >= 0 && fds[jobAt].revents) {
        if (fds[jobAt].revents & (POLLIN | POLLHUP | POLLERR)) receive();
        sendReplies();
      }
      if (job_ && !job_->senderDone && idleWait() == 0) {
        endQuietJob();
        continue;
      }
      if (job_ && job_->senderDone && (job_->received.empty() || onlyStatusQueries(job_->received))) {
        // Status queries were answered as they came: nothing of them waits to print.
        takeReceived();
        finishJob({});
      }
    }
    if (job_) finishJob({std::string(kProgram) + "the printer stopped before the job ended"});
    return 0;
  }

 private:
  void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  }

  // Milliseconds left before a quiet host's connection is closed: -1 when
  // none is counted. Only an online printer waiting for bytes counts the
  // host's silence; an offline one holds its host, who waits for the paper.
  int idleWait() {
    using namespace std::chrono;
    Job& job = *job_;
    if (!options_.idleTimeoutSeconds || job.senderDone) return -1;
    auto now = steady_clock::now();
    if (state_.offline() || job.received.size() >= kReceiveBufferBytes) {
      job.counting = false;
      return -1;
    }
    if (!job.counting) {
      job.counting = true;
      job.quietSince = now;
    }
    auto left = duration_cast<milliseconds>(job.quietSince + seconds(options_.idleTimeoutSeconds) - now).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
  }

  // A host that went quiet: its job is kept as far as it came, and the port
  // is free for the next one.
  void endQuietJob() {
    std::string why = std::string(kProgram) + "no bytes from the host for " +
                      std::to_string(options_.idleTimeoutSeconds) + " s; the connection was closed";
    takeReceived();
    if (job_->printed.empty()) std::fprintf(stderr, "%s\n", why.c_str());
    finishJob({why});
  }

  bool listen() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const char* host = options_.host.empty() ? nullptr : options_.host.c_str();
    if (int rc = getaddrinfo(host, options_.port.c_str(), &hints, &found)) {
      std::fprintf(stderr, "%scannot listen on %s:%s: %s\n", kProgram, options_.host.c_str(), options_.port.c_str(),
                   gai_strerror(rc));
      return false;
    }
    int lastError = 0;
    for (addrinfo* a = found; a && listenFd_ < 0; a = a->ai_next) {
      int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) {
        lastError = errno;
        continue;
      }
      int on = 1;
      setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      // A second job waits in the backlog while one prints, as on a printer with one port.
      if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 16) == 0) {
        listenFd_ = fd;
      } else {
        lastError = errno;
        close(fd);
      }
    }
    freeaddrinfo(found);
    if (listenFd_ < 0) {
      std::fprintf(stderr, "%scannot listen on %s:%s: %s\n", kProgram, options_.host.c_str(), options_.port.c_str(),
                   std::strerror(lastError));
      return false;
    }
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
    say("listening on " + addressText(bound));
    return true;
  }

  void readOperator() {
    char chunk[1024];
    ssize_t got = read(stdinFd_, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
      // The end of the operator's input does not end the printer; signals and "quit" do.
      stdinFd_ = -1;
      return;
    }
    lineBuffer_.append(chunk, static_cast<std::size_t>(got));
    std::size_t end;
    while ((end = lineBuffer_.find('\n')) != std::string::npos) {
      std::string line = lineBuffer_.substr(0, end);
      lineBuffer_.erase(0, end + 1);
      operatorLine(line);
    }
    if (lineBuffer_.size() > kMaxLineBytes) lineBuffer_.clear();
  }

  void operatorLine(std::string line) {
    // Words separated by any run of blanks, a carriage return ignored.
    std::string words;
    for (std::size_t i = 0; i < line.size();) {
      std::size_t start = line.find_first_not_of(" \t\r", i);
      if (start == std::string::npos) break;
      std::size_t stop = line.find_first_of(" \t\r", start);
      if (stop == std::string::npos) stop = line.size();
      if (!words.empty()) words += ' ';
      words += line.substr(start, stop - start);
      i = stop;
    }
    if (words.empty()) return;
    if (words == "quit") {
      say("quitting");
      quit_ = true;
    } else if (words == "status" || applyStateLine(words, &state_)) {
      say("state: " + describe(state_));
      reportStatusChange();
      printReceived();
    } else {
      say("unknown command: " + words + " (" + kCommandHelp + ")");
    }
  }

  void acceptJob() {
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;  // the caller gave up before its turn
    job_.emplace();
    job_->fd = fd;
  }

  void receive() {
    Job& job = *job_;
    char chunk[kReceiveBufferBytes];
    ssize_t got = read(job.fd, chunk, kReceiveBufferBytes - job.received.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (got <= 0) {
      job.senderDone = true;
      return;
    }
    job.quietSince = std::chrono::steady_clock::now();
    std::string_view bytes(chunk, static_cast<std::size_t>(got));
    // Status is real-time: answered as the bytes arrive, from the state at that
    // moment, even when they are only buffered.
    for (unsigned n : job.finder.feed(bytes)) {
      ++job.queries;
      reply(std::string(1, static_cast<char>(statusReply(state_, n))));
    }
    job.received.append(bytes);
    printReceived();
  }

  void reply(const std::string& bytes) {
    if (job_->replies.size() < kMaxPendingReplies) job_->replies += bytes;
  }

  // The commands that ask the printer to transmit something, answered as the
  // printer comes to them: bytes held while it is offline are read once it is back.
  void answerCommands() {
    Job& job = *job_;
    std::string_view unread = std::string_view(job.printed).substr(job.answeredTo);
    StreamReader reader(unread, SIZE_MAX, Vocabulary::Printer);
    Command command;
    while (reader.next(&command)) {
      std::optional<std::string> answer;
      switch (command.kind()) {
        case CommandKind::PrinterId:
          answer = printerIdReply(command.parameter(0));
          break;
        case CommandKind::TransmitStatus:
          answer = transmitStatusReply(state_, command.parameter(0));
          break;
        case CommandKind::AutoStatusBack:
          // Enabling sends the status once; from then on each change of an enabled item sends it again.
          job.autoStatusItems = command.parameter(0) & 0x0F;
          if (job.autoStatusItems) answer = job.lastAutoStatus = autoStatusBack(state_);
          break;
        default:
          break;
      }
      if (answer) reply(*answer);
    }
    job.answeredTo += reader.cutShortAt().value_or(unread.size());
  }

  // GS a's automatic status back, when the operator changed an item it reports.
  void reportStatusChange() {
    if (!job_ || !job_->autoStatusItems) return;
    std::string now = autoStatusBack(state_);
    if (!autoStatusChanged(job_->autoStatusItems, job_->lastAutoStatus, now)) return;
    job_->lastAutoStatus = now;
    reply(now);
  }

  void sendReplies() {
    Job& job = *job_;
    if (job.replies.empty()) return;
    ssize_t sent = send(job.fd, job.replies.data(), job.replies.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      job.replies.erase(0, static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno != EAGAIN && errno != EINTR) {
      job.replies.clear();  // the host is gone; nobody to answer
    }
  }

  // An online printer takes everything waiting; an offline one keeps it.
  void printReceived() {
    if (!job_ || state_.offline() || job_->received.empty()) return;
    takeReceived();
  }

  // Moves what waits in the receive buffer into the job, up to its size limit.
  void takeReceived() {
    Job& job = *job_;
    std::size_t room = options_.maxJobBytes - job.printed.size();
    std::size_t keep = std::min(room, job.received.size());
    job.printed.append(job.received, 0, keep);
    job.dropped += job.received.size() - keep;
    job.received.clear();
    answerCommands();
  }

  void finishJob(std::vector<std::string> notes) {
    Job& job = *job_;
    sendReplies();
    if (!job.printed.empty() || !job.received.empty()) {
      JobRecord record;
      record.number = ++jobs_;
      record.statusQueries = job.queries;
      if (job.dropped) {
        notes.insert(notes.begin(), std::string(kProgram) + "offset " + std::to_string(job.printed.size()) +
                                        ": the job is over " + std::to_string(options_.maxJobBytes) + " bytes; " +
                                        std::to_string(job.dropped) + " more were not kept");
      }
      std::string why;
      if (!writeJobFiles(options_.outDir, job.printed, notes, &record, &why, options_.dpi, options_.headDots)) {
        std::fprintf(stderr, "%sjob %u: %s\n", kProgram, record.number, why.c_str());
      }
      record.bytes = job.printed.size() + job.dropped;
      say(summaryLine(record));
    }
    // Closed only now, so that a host (or a spooler's backend) that waits for
    // the close finds the job's files written.
    close(job.fd);
    job_.reset();
  }

  VirtualPrinterOptions options_;
  PrinterState state_;
  int stopFd_;
  int stdinFd_ = STDIN_FILENO;
  int listenFd_ = -1;
  std::string lineBuffer_;
  std::optional<Job> job_;
  unsigned jobs_ = 0;
  bool quit_ = false;
};

}  // namespace

int runVirtualPrinter(const VirtualPrinterOptions& options, int stopFd) {
  Server server(options, stopFd);
  return server.run();
}

}  // namespace preview
