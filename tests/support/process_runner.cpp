/*
 * Runs a program as a child process, feeds its standard input and collects its output, messages,
 * exit status and peak memory. One poll loop serves all three pipes, so neither side can block the
 * other, and it can send a signal once a chosen amount of output or a chosen message has appeared.
 * The filter and preview helpers only build an argument list and input for that runner. Trace
 * lines are split from the messages at the end.
 */
#include "tests/support/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <utility>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <tuple>

#include "fuzz/fuzz_input.h"

namespace testsupport {

namespace {

void setNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// With TILLPRINT_SEED_DIR set, every job the tests hand the filter on standard
// input is kept there too, as a seed for the fuzzer.
void keepAsFuzzSeed(const std::vector<std::string>& argv, const std::string& input) {
  const char* dir = std::getenv("TILLPRINT_SEED_DIR");
  // Only runs with exactly six arguments qualify; a seventh names a file, and the job is then not
  // on standard input.
  if (!dir || argv.size() != 6 || argv[0] != filterPath()) return;
  std::string job = fuzzinput::join(argv[5], input);
  // The name is a hash of the content, so repeating a job rewrites its seed instead of adding
  // another.
  std::ofstream seed(std::string(dir) + "/" + std::to_string(std::hash<std::string>{}(job)), std::ios::binary);
  seed.write(job.data(), static_cast<std::streamsize>(job.size()));
}

}  // namespace

void execProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  // Reached only when execv fails; _exit skips the exit handlers and stream buffers inherited from
  // the test process.
  _exit(127);
}

RunResult runProgram(const std::vector<std::string>& argv, const RunOptions& options) {
  keepAsFuzzSeed(argv, options.input);
  std::signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not kill the test
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // If the child kept its copy of in[1], its own standard input would never reach end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    // putenv keeps the pointer itself, so the strings must live until the exec; options outlives
    // it here.
    for (const std::string& entry : options.env) putenv(const_cast<char*>(entry.c_str()));
    execProgram(argv);
  }
  // While the parent held the child's ends of the output pipes, reads would never report end of
  // file and the loop would not finish.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A blocking write of a large input could hang while the child, its output pipe full, waits for
  // the parent to read.
  setNonBlocking(in[1]);
  setNonBlocking(out[0]);
  setNonBlocking(err[0]);

  RunResult result;
  size_t written = 0;
  // Signal 0 means none is wanted, so it counts as already sent.
  bool signalled = options.signal == 0;
  int inFd = in[1];
  // With nothing to send, closing at once gives the child an immediate end of file.
  if (options.input.empty()) {
    close(inFd);
    inFd = -1;
  }
  int outFd = out[0], errFd = err[0];
  char buffer[65536];
  // Ends when both outputs are closed, even if some input is still unsent.
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int n = 0;
    int inIdx = -1, outIdx = -1, errIdx = -1;
    if (inFd >= 0) { inIdx = n; fds[n++] = {inFd, POLLOUT, 0}; }
    if (outFd >= 0) { outIdx = n; fds[n++] = {outFd, POLLIN, 0}; }
    if (errFd >= 0) { errIdx = n; fds[n++] = {errFd, POLLIN, 0}; }
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event counts, errors included: when the reader is gone, the write fails and ends the
    // input.
    if (inIdx >= 0 && fds[inIdx].revents) {
      ssize_t w = write(inFd, options.input.data() + written, options.input.size() - written);
      if (w > 0) written += static_cast<size_t>(w);
      if (w < 0 && errno != EAGAIN) written = options.input.size();  // reader gone
      if (written >= options.input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
    for (auto [idx, fdp, sink] : {std::make_tuple(outIdx, &outFd, &result.out),
                                  std::make_tuple(errIdx, &errFd, &result.err)}) {
      // A hang-up must lead to a read as well, since the zero it returns is what closes the
      // descriptor.
      if (idx < 0 || !fds[idx].revents) continue;
      ssize_t r = read(*fdp, buffer, sizeof buffer);
      if (r > 0) {
        sink->append(buffer, static_cast<size_t>(r));
      } else if (r == 0 || errno != EAGAIN) {
        close(*fdp);
        *fdp = -1;
      }
    }
    // A message to wait for takes precedence over the byte count; with neither set to hold it
    // back, the signal goes out after the first pass.
    bool due = options.signalAfterErr.empty() ? result.out.size() >= options.signalAfterBytes
                                              : result.err.find(options.signalAfterErr) != std::string::npos;
    if (!signalled && due) {
      kill(pid, options.signal);
      signalled = true;
    }
  }
  if (inFd >= 0) close(inFd);
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, where getrusage would mix in earlier ones.
  wait4(pid, &status, 0, &usage);
  result.peakKiB = usage.ru_maxrss;
  result.err = withoutTrace(result.err, &result.trace);
  // Death by signal follows the shell convention: signal 9 gives 137.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string withoutTrace(const std::string& err, std::string* trace) {
  std::string messages;
  for (std::size_t start = 0; start < err.size();) {
    std::size_t end = err.find('\n', start);
    // Each line keeps its newline, and a last line without one still counts.
    end = end == std::string::npos ? err.size() : end + 1;
    std::string_view line(err.data() + start, end - start);
    if (line.rfind("DEBUG2: ", 0) != 0) {
      // With a null trace, the trace lines are simply dropped.
      messages += line;
    } else if (trace) {
      *trace += line;
    }
    start = end;
  }
  return messages;
}

std::string filterPath() { return TILLPRINT_BIN; }

RunResult runFilter(const std::string& jobOptions, const std::string& raster, const std::string& file) {
  std::vector<std::string> argv = {filterPath(), "42", "user", "title", "1", jobOptions};
  RunOptions options;
  if (file.empty()) {
    options.input = raster;
  } else {
    // With a file given, the raster argument is ignored and standard input is empty.
    argv.push_back(file);
  }
  return runProgram(argv, options);
}

#ifdef TILLPRINT_PREVIEW_BIN
RunResult runPreview(const std::vector<std::string>& options, const std::string& stream) {
  std::vector<std::string> argv = {TILLPRINT_PREVIEW_BIN};
  argv.insert(argv.end(), options.begin(), options.end());
  RunOptions run;
  run.input = stream;
  return runProgram(argv, run);
}
#endif

std::string writeTempFile(const std::string& name, const std::string& bytes) {
  const char* base = std::getenv("TEST_TMPDIR");
  std::string dir = base ? base : "/tmp";
  // The process id keeps test processes running side by side apart; the same name used twice in
  // one process overwrites the file.
  std::string path = dir + "/tillprint-" + std::to_string(getpid()) + "-" + name;
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

}  // namespace testsupport
