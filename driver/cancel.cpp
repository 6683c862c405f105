/*
 * Turns SIGTERM into a flag that stays set once raised, so a repeated signal changes nothing.
 */
#include "driver/cancel.h"

volatile std::sig_atomic_t g_canceled = 0;

namespace {

void onTerminate(int) { g_canceled = 1; }

}  // namespace

void installCancelHandler() {
  struct sigaction action = {};
  action.sa_handler = onTerminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
}
