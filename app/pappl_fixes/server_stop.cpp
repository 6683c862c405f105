#include "app/pappl_fixes/server_stop.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/pappl_fixes/local_socket_access.h"

namespace {

std::atomic<bool> g_stopping{false};
struct sigaction g_papplTerm = {};

// PAPPL's own SIGTERM handler is kept and called: it starts PAPPL's stop.
void noteTerm(int signal) {
  g_stopping = true;
  if (g_papplTerm.sa_flags & SA_SIGINFO) return;  // never so in PAPPL 1.3.1; nothing to chain safely
  if (g_papplTerm.sa_handler != SIG_DFL && g_papplTerm.sa_handler != SIG_IGN && g_papplTerm.sa_handler)
    g_papplTerm.sa_handler(signal);
  else if (g_papplTerm.sa_handler == SIG_DFL)
    _exit(128 + signal);
}

// PAPPL 1.3.1 waits for every job's end before it stops, for a minute after a
// shutdown request and with no limit after SIGTERM; a job can be stuck where
// the app cannot reach it (PAPPL connecting to a printer that does not
// answer). The job side gives up its writes on a stop, so jobs normally end
// and PAPPL stops in time; if not, the process ends here. The printers and
// their settings are not lost: the state is saved (atomically) after each
// change once the printers are idle, not only at a stop.
void limitStop() {
  while (!g_stopping) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::this_thread::sleep_for(std::chrono::seconds(kStopLimitSeconds));
  static const char message[] = "tillprint-app: jobs did not end in time - stopping anyway.\n";
  (void)!write(STDERR_FILENO, message, sizeof message - 1);
  removeControlSocket();
  _exit(0);
}

bool watchStop(pappl_system_t* system, void* /*data*/) {
  // PAPPL installs its signal handlers as it starts running, after the
  // system was made: the first timer run is the first moment to add ours.
  static std::once_flag handler;
  std::call_once(handler, [] {
    struct sigaction term = {};
    term.sa_handler = noteTerm;
    sigemptyset(&term.sa_mask);
    sigaction(SIGTERM, &term, &g_papplTerm);
  });
  static bool said = false;
  if ((g_stopping || papplSystemIsShutdown(system)) && !said) {
    papplLog(system, PAPPL_LOGLEVEL_INFO, "Stopping: jobs that cannot end within %d s are ended with the server.",
             kStopLimitSeconds);
    g_stopping = true;
    said = true;
  }
  return true;
}

}  // namespace

void startStopWatch(pappl_system_t* system) {
  static std::once_flag started;
  std::call_once(started, [system] {
    papplSystemAddTimerCallback(system, 0, 1, watchStop, nullptr);
    std::thread(limitStop).detach();
  });
}

bool serverStopping(pappl_system_t* system) { return g_stopping || papplSystemIsShutdown(system); }
