/*
 * Runs the printer as a child process with pipes on its standard input and output, and talks to it
 * as a host over TCP. Construction returns after the child has announced its port, or with port 0
 * if no such line came. Operator commands and job reports share one output stream, which is
 * buffered and handed out line by line, so the order in which a test reads them matters. Waits
 * count down to a single deadline, however many reads or writes they take.
 */
#include "tests/support/virtual_printer.h"

#include "tests/support/process_runner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever".
int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

Clock::time_point after(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

std::string freshFolder() {
  const char* base = std::getenv("TEST_TMPDIR");
  std::string pattern = std::string(base ? base : "/tmp") + "/tillprint-virtual-XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern becomes the folder's name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

}  // namespace

#ifdef TILLPRINT_VIRTUAL_BIN
VirtualPrinter::VirtualPrinter(const std::vector<std::string>& options) : outDir_(freshFolder()) {
  // Without this, writing a command to a printer that has exited would kill the whole test
  // process; now the write fails and command() returns "".
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2];
  // Close-on-exec keeps the original pipe ends out of the printer; the copies dup2 makes on 0 and
  // 1 don't carry the flag. If the printer inherited in[1], it would hold its own input open and
  // never see it end.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe failed");
  std::vector<std::string> argv = {TILLPRINT_VIRTUAL_BIN, "--listen", "127.0.0.1:0", "--out", outDir_};
  argv.insert(argv.end(), options.begin(), options.end());
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execProgram(argv);
  }
  close(in[0]);
  // While this process held the write end, reading the output would never report its end after the
  // printer exits.
  close(out[1]);
  input_ = in[1];
  output_ = out[0];
  fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
  std::string listening = waitForLine("listening on 127.0.0.1:");
  if (!listening.empty()) port_ = std::atoi(listening.c_str() + std::string("listening on 127.0.0.1:").size());
}
#else
VirtualPrinter::VirtualPrinter(const std::vector<std::string>&) {
  throw std::runtime_error("built without tillprint-virtual");
}
#endif

VirtualPrinter::~VirtualPrinter() {
  // The process goes first, so that it can't write into the folder while it is being removed.
  if (pid_ > 0) stop();
  if (input_ >= 0) close(input_);
  if (output_ >= 0) close(output_);
  std::error_code ignored;
  std::filesystem::remove_all(outDir_, ignored);
}

std::string VirtualPrinter::jobFile(unsigned number, const std::string& extension) const {
  return outDir_ + "/job-" + std::to_string(number) + "." + extension;
}

// Takes the next line whatever it says, so a job line not yet read would be returned as the
// answer: read those with waitForLine first. Also returns "" once the input is closed.
std::string VirtualPrinter::command(const std::string& line) {
  std::string text = line + "\n";
  if (input_ < 0 || write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return "";
  return waitForLine("");
}

// Lines already buffered are tried before anything is read. A line that doesn't match is dropped
// for good, so waiting for a later line loses the earlier ones. An empty prefix matches any line.
std::string VirtualPrinter::waitForLine(const std::string& prefix, int timeoutMs) {
  Clock::time_point deadline = after(timeoutMs);
  for (;;) {
    std::size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (line.rfind(prefix, 0) == 0) return line;
    }
    if (output_ < 0) return "";
    pollfd fd = {output_, POLLIN, 0};
    if (poll(&fd, 1, msLeft(deadline)) <= 0) return "";
    char chunk[4096];
    ssize_t got = read(output_, chunk, sizeof chunk);
    if (got > 0) {
      pending_.append(chunk, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EAGAIN) {
      close(output_);
      output_ = -1;
    }
  }
}

void VirtualPrinter::closeInput() {
  if (input_ >= 0) close(input_);
  // Marks it closed for command() and keeps the destructor from closing a number that may since
  // have been reused.
  input_ = -1;
}

int VirtualPrinter::wait(int timeoutMs) {
  if (pid_ <= 0) return -1;
  Clock::time_point deadline = after(timeoutMs);
  int status = 0;
  // waitpid has no timeout, so it is polled every 5 ms.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (msLeft(deadline) == 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Once reaped, the process number may go to another process; clearing it keeps stop() from
  // signalling that one.
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A printer that ignores SIGTERM for timeoutMs is killed and waited for afresh, which gives 128 +
// 9 = 137.
int VirtualPrinter::stop(int timeoutMs) {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = wait(timeoutMs);
  if (status < 0) {
    kill(pid_, SIGKILL);
    status = wait(timeoutMs);
  }
  return status;
}

PrinterConnection::PrinterConnection(int port) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The kernel completes the connection from the listening queue, so this can succeed while the
  // printer is still busy with an earlier host.
  if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect to 127.0.0.1:" + std::to_string(port));
  }
}

PrinterConnection::~PrinterConnection() {
  if (fd_ >= 0) close(fd_);
}

void PrinterConnection::send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the printer closed the connection");
    sent += static_cast<std::size_t>(n);
  }
}

std::size_t PrinterConnection::sendSome(const std::string& bytes, int timeoutMs) {
  Clock::time_point deadline = after(timeoutMs);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    pollfd fd = {fd_, POLLOUT, 0};
    if (poll(&fd, 1, msLeft(deadline)) <= 0) break;
    // Room for some bytes is enough for POLLOUT, and a blocking send of the rest could then
    // outlast the deadline; MSG_DONTWAIT takes what fits and returns.
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) sent += static_cast<std::size_t>(n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
  }
  return sent;
}

std::string PrinterConnection::receive(std::size_t count, int timeoutMs) {
  Clock::time_point deadline = after(timeoutMs);
  std::string bytes;
  while (bytes.size() < count) {
    pollfd fd = {fd_, POLLIN, 0};
    if (poll(&fd, 1, msLeft(deadline)) <= 0) break;
    char chunk[256];
    // Never reads past count, so later answers stay in the socket for the next call: 300 bytes are
    // read as at most 256, then the rest.
    ssize_t n = recv(fd_, chunk, std::min(sizeof chunk, count - bytes.size()), 0);
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return bytes;
}

// Closes only the sending side: the printer sees the end of the job, and its answers can still be
// received.
void PrinterConnection::finish() { shutdown(fd_, SHUT_WR); }

// Answers still unread are thrown away on the way to the end of the stream, so receive them first.
// A reset connection counts as closed too.
bool PrinterConnection::closedByPrinter(int timeoutMs) {
  Clock::time_point deadline = after(timeoutMs);
  for (;;) {
    pollfd fd = {fd_, POLLIN, 0};
    if (poll(&fd, 1, msLeft(deadline)) <= 0) return false;
    char chunk[256];
    ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return true;
  }
}

}  // namespace testsupport
