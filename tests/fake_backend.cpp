// Plays a CUPS backend behind the filter in the status tests, wired as cupsd
// wires one: the filter's output on standard input, the back channel on
// descriptor 3 and the side channel on descriptor 4, through libcups's own
// backend-side calls. It answers each DLE EOT it reads from a script.
//
//   fake_backend OUT BIDI DRAIN REST [ANSWER...]
//     OUT     file that receives every byte the filter sent
//     BIDI    answer to CUPS_SC_CMD_GET_BIDI: yes, no, notimpl, silent
//             (never answers), closed (closes the side channel at once),
//             yesMS (yes after MS milliseconds, as a backend still starting up)
//     DRAIN   answer to CUPS_SC_CMD_DRAIN_OUTPUT: ok, silent
//     REST    the printer's state, answering every DLE EOT after the
//             scripted ones: four hex bytes, the replies to n = 1 to 4, or "-"
//     ANSWER  answer to the n-th DLE EOT read: spaced hex bytes sent on the
//             back channel, "-" for none; a token wMS waits MS milliseconds
#include <cups/sidechannel.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Script {
  std::string bidi;
  std::string drain;
  std::string rest;
  std::vector<std::string> answers;
  std::size_t next = 0;
};

void sleepMs(long ms) {
  timespec t = {ms / 1000, (ms % 1000) * 1000000};
  nanosleep(&t, nullptr);
}

void answer(const std::string& text) {
  std::istringstream tokens(text);
  std::string token;
  std::string bytes;
  while (tokens >> token) {
    if (token == "-") continue;
    if (token[0] == 'w') {
      if (!bytes.empty()) cupsBackChannelWrite(bytes.data(), bytes.size(), 1.0);
      bytes.clear();
      sleepMs(std::strtol(token.c_str() + 1, nullptr, 10));
      continue;
    }
    bytes.push_back(static_cast<char>(std::strtol(token.c_str(), nullptr, 16)));
  }
  if (!bytes.empty()) cupsBackChannelWrite(bytes.data(), bytes.size(), 1.0);
}

// Keeps the bytes and answers every DLE EOT n among them, across reads too.
struct Printer {
  std::FILE* out;
  Script* script;
  int last[2] = {-1, -1};

  std::string restAnswer(unsigned char n) const {
    std::istringstream replies(script->rest);
    std::string reply = "-";
    for (unsigned i = 1; i <= n && replies >> reply;) ++i;
    return script->rest == "-" ? "-" : reply;
  }

  void take(const unsigned char* data, std::size_t size) {
    std::fwrite(data, 1, size, out);
    std::fflush(out);
    for (std::size_t i = 0; i < size; ++i) {
      if (last[0] == 0x10 && last[1] == 0x04 && data[i] >= 1 && data[i] <= 4) {
        answer(script->next < script->answers.size() ? script->answers[script->next] : restAnswer(data[i]));
        ++script->next;
      }
      last[0] = last[1];
      last[1] = data[i];
    }
  }

  // False at the end of the input.
  bool readInput(int timeoutMs) {
    pollfd fd = {0, POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0) return true;
    unsigned char buffer[4096];
    ssize_t got = read(0, buffer, sizeof buffer);
    if (got <= 0) return false;
    take(buffer, static_cast<std::size_t>(got));
    return true;
  }
};

// False once the filter has closed its end.
bool serveSideChannel(Printer& printer, bool* inputOpen) {
  cups_sc_command_t command = CUPS_SC_CMD_NONE;
  cups_sc_status_t status = CUPS_SC_STATUS_NONE;
  char data[64];
  int size = sizeof data;
  if (cupsSideChannelRead(&command, &status, data, &size, 1.0) != 0) return false;
  const Script& script = *printer.script;
  if (command == CUPS_SC_CMD_GET_BIDI) {
    if (script.bidi == "silent") return true;
    if (script.bidi.size() > 3 && script.bidi.compare(0, 3, "yes") == 0) {
      sleepMs(std::strtol(script.bidi.c_str() + 3, nullptr, 10));
      char bidi = CUPS_SC_BIDI_SUPPORTED;
      return cupsSideChannelWrite(command, CUPS_SC_STATUS_OK, &bidi, 1, 1.0) == 0;
    }
    if (script.bidi == "notimpl") return cupsSideChannelWrite(command, CUPS_SC_STATUS_NOT_IMPLEMENTED, nullptr, 0, 1.0) == 0;
    char bidi = script.bidi == "yes" ? CUPS_SC_BIDI_SUPPORTED : CUPS_SC_BIDI_NOT_SUPPORTED;
    return cupsSideChannelWrite(command, CUPS_SC_STATUS_OK, &bidi, 1, 1.0) == 0;
  }
  if (command == CUPS_SC_CMD_DRAIN_OUTPUT) {
    if (script.drain == "silent") return true;
    // As a backend does: everything the filter has written goes to the printer first.
    pollfd fd = {0, POLLIN, 0};
    while (*inputOpen && poll(&fd, 1, 0) > 0) *inputOpen = printer.readInput(0);
    return cupsSideChannelWrite(command, CUPS_SC_STATUS_OK, nullptr, 0, 1.0) == 0;
  }
  return cupsSideChannelWrite(command, CUPS_SC_STATUS_NOT_IMPLEMENTED, nullptr, 0, 1.0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fputs("usage: fake_backend OUT BIDI DRAIN REST [ANSWER...]\n", stderr);
    return 2;
  }
  // The filter may be gone before a late answer: that must not end the backend.
  signal(SIGPIPE, SIG_IGN);
  Script script{argv[2], argv[3], argv[4], std::vector<std::string>(argv + 5, argv + argc)};
  std::FILE* out = std::fopen(argv[1], "wb");
  if (!out) return 2;
  Printer printer{out, &script};
  bool sideOpen = script.bidi != "closed";
  if (!sideOpen) close(CUPS_SC_FD);
  bool inputOpen = true;
  while (inputOpen) {
    pollfd fds[2] = {{0, POLLIN, 0}, {CUPS_SC_FD, POLLIN, 0}};
    // A filter silent for 30 s has hung: longer than it waits for a silent backend.
    if (poll(fds, sideOpen ? 2 : 1, 30000) <= 0) break;
    if (fds[0].revents) inputOpen = printer.readInput(0);
    if (sideOpen && fds[1].revents) sideOpen = serveSideChannel(printer, &inputOpen);
  }
  std::fclose(out);
  return 0;
}
