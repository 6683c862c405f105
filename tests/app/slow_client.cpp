// A client that ties up a server's connections, for the tests of the
// printer application's limits: many idle connections from one host, or a
// request's header sent a byte a second. It only reports what the server did.
//
//   slow_client hold HOST PORT COUNT READY_FILE SECONDS
//       opens up to COUNT connections and sends nothing; once it has tried
//       them it writes "opened N" to READY_FILE, then waits until the server
//       has closed every one or SECONDS have passed, and prints
//       "opened N, closed by the server M, after S s".
//   slow_client dribble HOST PORT SECONDS
//       sends an HTTP request's header one byte a second; prints
//       "closed after S s" and exits 0 once the server closes the
//       connection, exits 1 when it is still open after SECONDS.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A connected socket, or -1 when the server took none within the time.
int connectTo(const addrinfo* address, int milliseconds) {
  int fd = socket(address->ai_family, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  if (connect(fd, address->ai_addr, address->ai_addrlen) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  pollfd ready{fd, POLLOUT, 0};
  int error = 0;
  socklen_t length = sizeof error;
  int polled = poll(&ready, 1, milliseconds);
  if (polled != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error) {
    std::fprintf(stderr, "slow_client: connect: %s\n", polled == 1 ? std::strerror(error) : "no answer in time");
    close(fd);
    return -1;
  }
  return fd;
}

// True once the server has closed its end (an end of stream or a reset).
bool closedByServer(int fd) {
  char byte;
  ssize_t n = recv(fd, &byte, 1, MSG_DONTWAIT);
  return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

int hold(const addrinfo* address, int count, const std::string& readyFile, double seconds) {
  // As many sockets as the system lets one process have.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  Clock::time_point start = Clock::now();
  std::vector<pollfd> open;
  for (int i = 0; i < count; ++i) {
    // A server that accepts no more leaves the rest in its listen queue and
    // then unanswered: the first that waits in vain ends the opening.
    int fd = connectTo(address, 3000);
    if (fd < 0) break;
    open.push_back({fd, POLLIN, 0});
  }
  size_t opened = open.size();
  {
    std::ofstream ready(readyFile + ".partial");
    ready << "opened " << opened << '\n';
  }
  std::rename((readyFile + ".partial").c_str(), readyFile.c_str());
  size_t closed = 0;
  while (closed < opened && secondsSince(start) < seconds) {
    if (poll(open.data(), open.size(), 200) <= 0) continue;
    for (pollfd& connection : open) {
      if (connection.fd < 0 || !connection.revents) continue;
      if (closedByServer(connection.fd)) {
        close(connection.fd);
        connection.fd = -1;
        ++closed;
      }
    }
  }
  std::printf("opened %zu, closed by the server %zu, after %.1f s\n", opened, closed, secondsSince(start));
  return 0;
}

int dribble(const addrinfo* address, double seconds) {
  int fd = connectTo(address, 5000);
  if (fd < 0) {
    std::perror("slow_client: connect");
    return 1;
  }
  const std::string header = "GET / HTTP/1.1\r\nHost: localhost\r\nUser-Agent: slow-client/1.0 (one byte a second)\r\n\r\n";
  Clock::time_point start = Clock::now();
  for (size_t sent = 0; secondsSince(start) < seconds;) {
    if (sent < header.size() && send(fd, &header[sent], 1, MSG_NOSIGNAL) == 1) ++sent;
    // Waits for the server between bytes: a close ends the wait at once.
    pollfd watch{fd, POLLIN, 0};
    if (poll(&watch, 1, 1000) == 1 && closedByServer(fd)) {
      std::printf("closed after %.1f s\n", secondsSince(start));
      close(fd);
      return 0;
    }
  }
  std::printf("still open after %.1f s\n", secondsSince(start));
  close(fd);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  bool holding = argc == 7 && std::strcmp(argv[1], "hold") == 0;
  bool dribbling = argc == 5 && std::strcmp(argv[1], "dribble") == 0;
  if (!holding && !dribbling) {
    std::fprintf(stderr, "usage: slow_client hold HOST PORT COUNT READY_FILE SECONDS | dribble HOST PORT SECONDS\n");
    return 2;
  }
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* address = nullptr;
  if (getaddrinfo(argv[2], argv[3], &hints, &address) != 0 || !address) {
    std::fprintf(stderr, "slow_client: no address for %s port %s\n", argv[2], argv[3]);
    return 2;
  }
  int status = holding ? hold(address, std::atoi(argv[4]), argv[5], std::atof(argv[6]))
                       : dribble(address, std::atof(argv[4]));
  freeaddrinfo(address);
  return status;
}
