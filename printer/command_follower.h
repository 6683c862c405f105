// Follows a printer stream as the printer reads it, so that when a stream is
// broken off (a printer that stopped reading, given up on) the bytes that
// bring the printer's command reader back to the start of a command are known.
#pragma once

#include <cstddef>
#include <string>

// Bands carry nearly all of a job's bytes, so a break falls inside one: the
// follower knows where each GS v 0 band and its data end. Every other command
// the engine sends has at most a handful of parameter bytes, which NUL bytes
// (a command of their own that does nothing) finish.
class CommandFollower {
 public:
  // The bytes the printer has taken, in order.
  void feed(const unsigned char* bytes, std::size_t count);
  // What finishes the command in hand: the rest of an open band (its header
  // completed as a band of one white row of one byte, its data as white),
  // then NUL bytes for any shorter command. Empty at a command's start.
  std::string finishingBytes() const;

 private:
  enum class State { Idle, Gs, GsV, Header, Data };
  State state_ = State::Idle;
  unsigned char header_[5] = {};  // m xL xH yL yH
  std::size_t headerBytes_ = 0;
  unsigned long long dataLeft_ = 0;
  std::size_t sinceBoundary_ = 0;  // bytes taken since the last band ended, for the short commands
};
