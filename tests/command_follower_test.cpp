// What finishes the command a broken-off printer stream leaves open, so the
// next job's first byte starts a command: one row per place of the break.
#include <gtest/gtest.h>

#include <string>

#include "printer/command_follower.h"
#include "tests/support/hex.h"

namespace {

using testsupport::hex;
using testsupport::repeat;
using testsupport::unhex;

struct Case {
  const char* what;
  std::string taken;      // the bytes the printer took before the break
  std::string finishing;  // what the next job sends first
};

const std::string kTail = "00 00 00 00 00 00 00 00";
// A band of 2 rows of 3 bytes.
const std::string kBand = "1D 76 30 00 03 00 02 00 | FF 81 FF 81 FF 81";

TEST(CommandFollower, FinishesTheCommandInHand) {
  const Case cases[] = {
      {"nothing taken", "", ""},
      {"after a whole band", "1B 40 " + kBand, ""},
      {"after an initialise", "1B 40", kTail},
      {"inside a feed", "1B 4A", kTail},
      {"inside the band data", "1B 40 1D 76 30 00 03 00 02 00 FF 81", "00 00 00 00 " + kTail},
      {"after the band's header", "1D 76 30 00 03 00 02 00", "00 00 00 00 00 00 " + kTail},
      // The missing header bytes make the band one row of its given width.
      {"inside the band's header", "1D 76 30 00 03", "00 01 00 | 00 00 00 " + kTail},
      {"after GS v 0", "1D 76 30", "00 01 00 01 00 | 00 " + kTail},
      {"after GS v", "1D 76", "30 00 01 00 01 00 | 00 " + kTail},
      {"after GS", "1B 40 1D", "76 30 00 01 00 01 00 | 00 " + kTail},
      // Band data that holds GS v 0 is data, not a band of its own.
      {"a band whose data spells GS v 0", "1D 76 30 00 03 00 01 00 1D 76 30", ""},
      {"two bands, inside the second", kBand + " " + kBand.substr(0, 26), "00 00 00 00 00 00 " + kTail},
  };
  for (const Case& c : cases) {
    CommandFollower follower;
    std::string taken = unhex(c.taken);
    // Fed a byte at a time and whole: the break may fall between any two chunks.
    for (char b : taken) follower.feed(reinterpret_cast<const unsigned char*>(&b), 1);
    EXPECT_EQ(hex(follower.finishingBytes()), hex(unhex(c.finishing))) << c.what << " (byte by byte)";
    CommandFollower whole;
    whole.feed(reinterpret_cast<const unsigned char*>(taken.data()), taken.size());
    EXPECT_EQ(hex(whole.finishingBytes()), hex(unhex(c.finishing))) << c.what << " (whole)";
  }
}

}  // namespace
