// time_process: runs a program as a whole process several times and reports
// its median wall time and its peak resident memory, as the spooler would see them.
//   time_process RUNS OUTFILE PROGRAM [ARGS...]
// Standard output of each run goes to OUTFILE, standard input and error to
// /dev/null. Prints "MEDIAN_SECONDS PEAK_RSS_KIB MEDIAN_MINOR_FAULTS"; exits 1
// if a run fails.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Run {
  double seconds;
  long peakKib;
  long minorFaults;
  bool ok;
};

// fork rather than vfork or posix_spawn: the child's peak then counts only the
// few pages it copies from this small program, not this program's whole
// mapping, which the kernel would otherwise charge to the child at exec.
Run runOnce(const char* outPath, char** argv) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return {0, 0, 0, false};
  if (pid == 0) {
    int out = open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int null = open("/dev/null", O_RDWR);
    if (out < 0 || null < 0) _exit(127);
    dup2(null, 0);
    dup2(out, 1);
    dup2(null, 2);
    execv(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return {0, 0, 0, false};
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return {elapsed.count(), usage.ru_maxrss, usage.ru_minflt, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::atoi(argv[1]) < 1) {
    std::fputs("usage: time_process RUNS OUTFILE PROGRAM [ARGS...]\n", stderr);
    return 2;
  }
  int runs = std::atoi(argv[1]);
  std::vector<double> seconds;
  std::vector<long> faults;
  long peakKib = 0;
  for (int i = 0; i < runs; ++i) {
    Run r = runOnce(argv[2], argv + 3);
    if (!r.ok) {
      std::fprintf(stderr, "time_process: %s failed\n", argv[3]);
      return 1;
    }
    seconds.push_back(r.seconds);
    faults.push_back(r.minorFaults);
    peakKib = std::max(peakKib, r.peakKib);
  }
  std::sort(seconds.begin(), seconds.end());
  std::sort(faults.begin(), faults.end());
  size_t n = seconds.size();
  double median = n % 2 ? seconds[n / 2] : (seconds[n / 2 - 1] + seconds[n / 2]) / 2;
  std::printf("%.6f %ld %ld\n", median, peakKib, faults[n / 2]);
  return 0;
}
