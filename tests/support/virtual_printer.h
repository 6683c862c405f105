// The built tillprint-virtual as tests use it: started on a free loopback port
// with a fresh output folder and driven by operator lines, and a host's connection to it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testsupport {

class VirtualPrinter {
 public:
  // Starts it with --listen 127.0.0.1:0, --out a new folder, and the options.
  explicit VirtualPrinter(const std::vector<std::string>& options = {});
  // Stops it (SIGTERM) if still running and removes the folder.
  ~VirtualPrinter();
  VirtualPrinter(const VirtualPrinter&) = delete;
  VirtualPrinter& operator=(const VirtualPrinter&) = delete;

  int port() const { return port_; }
  const std::string& outDir() const { return outDir_; }
  // DIR/job-N.txt or DIR/job-N.png.
  std::string jobFile(unsigned number, const std::string& extension) const;

  // Writes an operator line and returns the printer's answer to it.
  std::string command(const std::string& line);
  // The next line of its standard output that starts with prefix (lines
  // before it are passed over), or "" when none comes within timeoutMs.
  std::string waitForLine(const std::string& prefix, int timeoutMs = 10000);
  // Ends its standard input.
  void closeInput();
  // SIGTERM, then the exit status (128 + signal when killed), waiting at most timeoutMs.
  int stop(int timeoutMs = 10000);
  // The exit status once it has ended by itself, waiting at most timeoutMs; -1 if still running.
  int wait(int timeoutMs = 10000);

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int port_ = 0;
  std::string outDir_;
  std::string pending_;  // output read but not yet handed out
};

// A host connected to the printer over loopback.
class PrinterConnection {
 public:
  explicit PrinterConnection(int port);
  ~PrinterConnection();
  PrinterConnection(const PrinterConnection&) = delete;
  PrinterConnection& operator=(const PrinterConnection&) = delete;

  // Sends every byte, blocking as long as the printer does not take them.
  void send(const std::string& bytes);
  // Sends what the printer takes within timeoutMs; returns how many bytes that was.
  std::size_t sendSome(const std::string& bytes, int timeoutMs);
  // Up to count bytes from the printer, fewer when timeoutMs passes first.
  std::string receive(std::size_t count, int timeoutMs = 5000);
  // Ends the job: no more bytes from the host, as the socket backend does.
  void finish();
  // True when the printer has closed the connection within timeoutMs.
  bool closedByPrinter(int timeoutMs = 10000);

 private:
  int fd_ = -1;
};

}  // namespace testsupport
