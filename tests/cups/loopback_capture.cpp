// Stands in for a network receipt printer in the spooler tests: listens on
// 127.0.0.1, takes one connection and keeps every byte the backend sends.
//
//   loopback_capture free-port
//       prints a TCP port on 127.0.0.1 that was free a moment ago
//   loopback_capture listen PORT_FILE OUT_FILE SECONDS
//       listens on an ephemeral port, writes its number to PORT_FILE once it
//       accepts connections, saves one connection's bytes to OUT_FILE and
//       exits 0; exits 1 if no connection has ended within SECONDS.
//   loopback_capture serve PORT_FILE OUT_DIR SECONDS
//       like listen, but takes connection after connection, the printer of
//       a printer application that connects once per job: the bytes of the
//       n-th appear whole as OUT_DIR/n.bin once it has ended; exits after SECONDS.
//   loopback_capture stall PORT_FILE SECONDS
//       a printer that hangs: takes every connection and never reads a byte,
//       with receive buffers kept small so a writer soon waits; appends a
//       line to PORT_FILE.accepted per connection; exits after SECONDS.
//   loopback_capture hold PORT_FILE OUT_FILE SECONDS
//       a printer that stops reading and later reads on, its command reader
//       carrying on where it was: holds the first connection unread (small
//       receive buffers) until a second comes, then reads the first to its
//       end and each later one in turn, all appended to OUT_FILE as the one
//       stream the printer reads; a line to OUT_FILE.ended per connection
//       read to its end; exits after SECONDS.
//   loopback_capture slow PORT_FILE OUT_DIR BYTES_PER_SECOND SECONDS [PORT]
//       a printer that reads slowly: like serve, with small receive buffers,
//       reading at most BYTES_PER_SECOND; after each read a line
//       "MILLISECONDS TOTAL" (wall clock, bytes so far) is appended to
//       OUT_DIR/n.progress. On PORT when given (a printer back on its address
//       after it went away), else on a free one.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Only the loopback address: these tests never send traffic off the machine.
int listenOnLoopback(int backlog) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, backlog) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int portOf(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  return ntohs(addr.sin_port);
}

// The port file appears whole or not at all, so a reader polling for it
// never sees half a number.
bool publishPort(const std::string& path, int port) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial);
    out << port << '\n';
    if (!out) return false;
  }
  return std::rename(partial.c_str(), path.c_str()) == 0;
}

int freePort() {
  int fd = listenOnLoopback(1);
  if (fd < 0) {
    std::perror("loopback_capture: bind");
    return 1;
  }
  std::printf("%d\n", portOf(fd));
  close(fd);
  return 0;
}

// Every byte of one connection, until the peer closes it.
bool readConnection(int conn, std::string* bytes) {
  char buffer[65536];
  for (;;) {
    ssize_t n = read(conn, buffer, sizeof buffer);
    if (n < 0) {
      std::perror("loopback_capture: read");
      return false;
    }
    if (n == 0) return true;
    bytes->append(buffer, static_cast<size_t>(n));
  }
}

int listenAndPublish(const std::string& portFile, unsigned seconds) {
  int server = listenOnLoopback(4);
  if (server < 0) {
    std::perror("loopback_capture: bind");
    return -1;
  }
  // A job that never arrives ends the capture instead of hanging the test.
  alarm(seconds);
  if (!publishPort(portFile, portOf(server))) {
    std::perror("loopback_capture: port file");
    return -1;
  }
  return server;
}

// Takes one connection and keeps its bytes at path, written aside and
// renamed, so a reader never sees part of a connection.
bool keepConnection(int server, const std::string& path) {
  int conn = accept(server, nullptr, nullptr);
  if (conn < 0) {
    std::perror("loopback_capture: accept");
    return false;
  }
  std::string bytes;
  bool whole = readConnection(conn, &bytes);
  close(conn);
  if (!whole) return false;
  {
    std::ofstream out(path + ".partial", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return std::rename((path + ".partial").c_str(), path.c_str()) == 0;
}

int capture(const std::string& portFile, const std::string& outFile, unsigned seconds) {
  int server = listenAndPublish(portFile, seconds);
  if (server < 0) return 1;
  bool kept = keepConnection(server, outFile);
  close(server);
  return kept ? 0 : 1;
}

int serve(const std::string& portFile, const std::string& outDir, unsigned seconds) {
  int server = listenAndPublish(portFile, seconds);
  if (server < 0) return 1;
  for (int count = 1;; ++count) {
    if (!keepConnection(server, outDir + "/" + std::to_string(count) + ".bin")) return 1;
  }
}

// A listener on a free loopback port whose connections take little before
// the sender waits (a 4 KB receive buffer), its port published; -1 on failure.
// The process ends after `seconds`.
int listenSlowly(const std::string& portFile, unsigned seconds, int port = 0) {
  int server = socket(AF_INET, SOCK_STREAM, 0);
  // Set before listen, so that every accepted connection has it from its start.
  int small = 4096;
  setsockopt(server, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  // A printer back on its port while the last one's connections linger.
  int reuse = 1;
  setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (server < 0 || bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(server, 8) != 0) {
    std::perror("loopback_capture: bind");
    return -1;
  }
  alarm(seconds);
  if (!publishPort(portFile, portOf(server))) {
    std::perror("loopback_capture: port file");
    return -1;
  }
  return server;
}

int stall(const std::string& portFile, unsigned seconds) {
  int server = listenSlowly(portFile, seconds);
  if (server < 0) return 1;
  // The connections stay open, unread, until the listener ends.
  for (;;) {
    int conn = accept(server, nullptr, nullptr);
    if (conn < 0) continue;
    int log = open((portFile + ".accepted").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (log >= 0) {
      (void)!write(log, "accepted\n", 9);
      close(log);
    }
  }
}

// Appends a connection's bytes to the stream and says it ended.
bool appendConnection(int conn, const std::string& outFile) {
  std::string bytes;
  bool whole = readConnection(conn, &bytes);
  close(conn);
  std::ofstream out(outFile, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  std::ofstream ended(outFile + ".ended", std::ios::app);
  ended << bytes.size() << '\n';
  return whole && out && ended;
}

int hold(const std::string& portFile, const std::string& outFile, unsigned seconds) {
  int server = listenSlowly(portFile, seconds);
  if (server < 0) return 1;
  int held = accept(server, nullptr, nullptr);
  if (held < 0) return 1;
  for (;;) {
    int conn = accept(server, nullptr, nullptr);
    if (conn < 0) continue;
    if (held >= 0 && !appendConnection(held, outFile)) return 1;
    held = -1;
    if (!appendConnection(conn, outFile)) return 1;
  }
}

long long wallMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reads one connection at `rate` bytes a second, a tenth of a second's worth
// at a time, saying after each read how far it has come.
bool readSlowly(int conn, const std::string& path, unsigned rate) {
  const size_t step = rate / 10 > 0 ? rate / 10 : 1;
  std::string bytes;
  std::string buffer(step, '\0');
  for (;;) {
    ssize_t n = read(conn, &buffer[0], step);
    if (n < 0) {
      std::perror("loopback_capture: read");
      close(conn);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, 0, static_cast<size_t>(n));
    std::ofstream(path + ".progress", std::ios::app) << wallMilliseconds() << ' ' << bytes.size() << '\n';
    // A pause after each read, never made up for: a printer that waited
    // for data does not then read faster.
    usleep(100000);
  }
  close(conn);
  {
    std::ofstream out(path + ".partial", std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  return std::rename((path + ".partial").c_str(), (path + ".bin").c_str()) == 0;
}

int slow(const std::string& portFile, const std::string& outDir, unsigned rate, unsigned seconds, int port) {
  int server = listenSlowly(portFile, seconds, port);
  if (server < 0) return 1;
  for (int count = 1;; ++count) {
    int conn = accept(server, nullptr, nullptr);
    if (conn < 0) return 1;
    if (!readSlowly(conn, outDir + "/" + std::to_string(count), rate)) return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "free-port") == 0) return freePort();
  if (argc == 5 && std::strcmp(argv[1], "listen") == 0)
    return capture(argv[2], argv[3], static_cast<unsigned>(std::atoi(argv[4])));
  if (argc == 5 && std::strcmp(argv[1], "serve") == 0)
    return serve(argv[2], argv[3], static_cast<unsigned>(std::atoi(argv[4])));
  if (argc == 4 && std::strcmp(argv[1], "stall") == 0) return stall(argv[2], static_cast<unsigned>(std::atoi(argv[3])));
  if (argc == 5 && std::strcmp(argv[1], "hold") == 0)
    return hold(argv[2], argv[3], static_cast<unsigned>(std::atoi(argv[4])));
  if ((argc == 6 || argc == 7) && std::strcmp(argv[1], "slow") == 0)
    return slow(argv[2], argv[3], static_cast<unsigned>(std::atoi(argv[4])), static_cast<unsigned>(std::atoi(argv[5])),
                argc == 7 ? std::atoi(argv[6]) : 0);
  std::fprintf(stderr,
               "usage: loopback_capture free-port | listen PORT_FILE OUT_FILE SECONDS | serve PORT_FILE OUT_DIR SECONDS"
               " | stall PORT_FILE SECONDS | hold PORT_FILE OUT_FILE SECONDS"
               " | slow PORT_FILE OUT_DIR BYTES_PER_SECOND SECONDS [PORT]\n");
  return 2;
}
