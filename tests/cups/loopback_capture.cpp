// Stands in for a network receipt printer in the spooler tests: listens on
// 127.0.0.1, takes one connection and keeps every byte the backend sends.
//
//   loopback_capture free-port
//       prints a TCP port on 127.0.0.1 that was free a moment ago
//   loopback_capture listen PORT_FILE OUT_FILE SECONDS
//       listens on an ephemeral port, writes its number to PORT_FILE once it
//       accepts connections, saves one connection's bytes to OUT_FILE and
//       exits 0; exits 1 if no connection has ended within SECONDS.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

int capture(const std::string& portFile, const std::string& outFile, unsigned seconds) {
  int server = listenOnLoopback(4);
  if (server < 0) {
    std::perror("loopback_capture: bind");
    return 1;
  }
  // A job that never arrives ends the capture instead of hanging the test.
  alarm(seconds);
  if (!publishPort(portFile, portOf(server))) {
    std::perror("loopback_capture: port file");
    return 1;
  }
  int conn = accept(server, nullptr, nullptr);
  if (conn < 0) {
    std::perror("loopback_capture: accept");
    return 1;
  }
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(conn, buffer, sizeof buffer);
    if (n < 0) {
      std::perror("loopback_capture: read");
      return 1;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(conn);
  close(server);
  std::ofstream out(outFile, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "free-port") == 0) return freePort();
  if (argc == 5 && std::strcmp(argv[1], "listen") == 0)
    return capture(argv[2], argv[3], static_cast<unsigned>(std::atoi(argv[4])));
  std::fprintf(stderr, "usage: loopback_capture free-port | listen PORT_FILE OUT_FILE SECONDS\n");
  return 2;
}
