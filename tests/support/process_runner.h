// Runs a built program as the spooler does: arguments, standard input, and
// captured standard output, standard error and exit status.
#pragma once

#include <csignal>
#include <string>
#include <vector>

namespace testsupport {

struct RunResult {
  std::string out;
  std::string err;    // standard error without the trace lines
  std::string trace;  // the trace lines (DEBUG2:)
  int status = -1;  // exit status, or 128 + signal number when killed
  long peakKiB = 0;  // the program's peak resident memory (getrusage's ru_maxrss)
};

struct RunOptions {
  std::string input;                // written to standard input, which is then closed
  std::vector<std::string> env;     // extra NAME=value entries
  // Send this signal once standard output has carried at least signalAfterBytes
  // bytes, then keep feeding the rest of the input (0: never).
  int signal = 0;
  size_t signalAfterBytes = 0;
  // Or once standard error has carried this text (empty: by the byte count).
  std::string signalAfterErr;
};

RunResult runProgram(const std::vector<std::string>& argv, const RunOptions& options = {});

// The filter with the spooler's five arguments and the job's option string;
// the raster on standard input, or in the file when one is named.
RunResult runFilter(const std::string& jobOptions, const std::string& raster,
                    const std::string& file = "");

// Standard error without the engine's trace lines (DEBUG2:, the spooler's
// finest log level), which go to `trace` when given: the tests read the messages.
std::string withoutTrace(const std::string& err, std::string* trace = nullptr);

// In a forked child: runs the program argv[0] with its arguments; exits 127 if it can't.
[[noreturn]] void execProgram(const std::vector<std::string>& argv);

// Path of the built filter.
std::string filterPath();

// The built preview with its options, the printer stream on standard input.
RunResult runPreview(const std::vector<std::string>& options, const std::string& stream);

// A fresh file under the test's temporary folder holding the bytes.
std::string writeTempFile(const std::string& name, const std::string& bytes);

}  // namespace testsupport
