#include "printer/commands.h"

#include <cstdio>

namespace {

// ESC @: initialise the printer.
constexpr unsigned char kInitialize[] = {0x1B, 0x40};
// Vendor print density, levels 0 to 2.
constexpr unsigned char kDensity0[] = {0x1F, 0x28, 0x73, 0x01, 0x00, 0x00};
constexpr unsigned char kDensity1[] = {0x1F, 0x28, 0x73, 0x01, 0x00, 0x01};
constexpr unsigned char kDensity2[] = {0x1F, 0x28, 0x73, 0x01, 0x00, 0x02};
// ESC i and ESC m: cut the paper.
constexpr unsigned char kCutI[] = {0x1B, 0x69};
constexpr unsigned char kCutM[] = {0x1B, 0x6D};
// A single NUL opens every page.
constexpr unsigned char kStartPage[] = {0x00};
// ESC B n t: beep n times, t 08.
constexpr unsigned char kBeep1[] = {0x1B, 0x42, 0x01, 0x08};
constexpr unsigned char kBeep2[] = {0x1B, 0x42, 0x02, 0x08};
constexpr unsigned char kBeep3[] = {0x1B, 0x42, 0x03, 0x08};
constexpr unsigned char kBeep4[] = {0x1B, 0x42, 0x04, 0x08};
constexpr unsigned char kBeep5[] = {0x1B, 0x42, 0x05, 0x08};
constexpr unsigned char kBeep6[] = {0x1B, 0x42, 0x06, 0x08};
constexpr unsigned char kBeep7[] = {0x1B, 0x42, 0x07, 0x08};
constexpr unsigned char kBeep8[] = {0x1B, 0x42, 0x08, 0x08};
constexpr unsigned char kBeep9[] = {0x1B, 0x42, 0x09, 0x08};

// GS V 65 0 and GS V 66 0: feed to the cutting position, then a full or a partial cut.
constexpr unsigned char kCutFull[] = {0x1D, 0x56, 0x41, 0x00};
constexpr unsigned char kCutPartial[] = {0x1D, 0x56, 0x42, 0x00};
// GS ( D pL pH m a1 b1 a2 b2: m 20; a 1 (DLE DC4 fn 1, drawer pulse) and
// a 2 (DLE DC4 fn 2, power off), each with b 0, disabled.
constexpr unsigned char kRealTimeGuard[] = {0x1D, 0x28, 0x44, 0x05, 0x00, 0x14, 0x01, 0x00, 0x02, 0x00};

// Prefixes of the composed sequences.
// ESC ## PPTY n: vendor paper type.
constexpr unsigned char kPaperTypePrefix[] = {0x1B, 0x23, 0x23, 0x50, 0x50, 0x54, 0x59};
// ESC J d: print and feed d dots.
constexpr unsigned char kFeedPrefix[] = {0x1B, 0x4A};
// ESC p: drawer kick; m t1 t2 follow.
constexpr unsigned char kDrawerKickPrefix[] = {0x1B, 0x70};
// GS FF: end of page.
constexpr unsigned char kEndPage[] = {0x1D, 0x0C};
// GS v 0 m: raster bit image, m 0 (no doubling); xL xH yL yH follow.
constexpr unsigned char kBandPrefix[] = {0x1D, 0x76, 0x30, 0x00};

template <std::size_t N>
constexpr command cmd(const unsigned char (&bytes)[N]) {
  return {static_cast<std::int32_t>(N), bytes};
}

constexpr command kNone = {0, nullptr};

template <std::size_t N>
std::size_t put(unsigned char* buffer, const unsigned char (&bytes)[N]) {
  for (std::size_t i = 0; i < N; ++i) buffer[i] = bytes[i];
  return N;
}

}  // namespace

const command printerInitializeCommand[1] = {cmd(kInitialize)};
const command printDensityCommand[3] = {cmd(kDensity0), cmd(kDensity1), cmd(kDensity2)};
// Entries 1 and 3, and 2 and 4, are the same cut: the value also says whether
// it comes before the job (1, 2) or after it (3, 4).
const command cutCommand[5] = {kNone, cmd(kCutI), cmd(kCutM), cmd(kCutI), cmd(kCutM)};
const command startPageCommand[1] = {cmd(kStartPage)};
const command beeperCommand[10] = {kNone,       cmd(kBeep1), cmd(kBeep2), cmd(kBeep3), cmd(kBeep4),
                                   cmd(kBeep5), cmd(kBeep6), cmd(kBeep7), cmd(kBeep8), cmd(kBeep9)};
const command standardCutCommand[5] = {kNone, cmd(kCutFull), cmd(kCutPartial), cmd(kCutFull),
                                       cmd(kCutPartial)};
const command realTimeGuardCommand[1] = {cmd(kRealTimeGuard)};

void outputCommand(std::FILE* out, command c) {
  for (std::int32_t i = 0; i < c.count; ++i) std::putc(c.bytes[i], out);
}

int GetDotsPerMM(int resolution) {
  switch (resolution) {
    case 180: return 7;  // 7.09: a 3 mm step is 21 dots
    case 300: return 12;
    case 600: return 24;
    default: return 8;  // 203 dpi, and the fallback for any other resolution
  }
}

std::size_t composePaperType(unsigned char* buffer, unsigned char parameter) {
  std::size_t n = put(buffer, kPaperTypePrefix);
  buffer[n++] = parameter;
  return n;
}

std::size_t composeFeed(unsigned char* buffer, unsigned char dots) {
  std::size_t n = put(buffer, kFeedPrefix);
  buffer[n++] = dots;
  return n;
}

std::size_t composeEndPage(unsigned char* buffer) { return put(buffer, kEndPage); }

std::size_t composeDrawerKick(unsigned char* buffer, unsigned char m, unsigned char t1, unsigned char t2) {
  std::size_t n = put(buffer, kDrawerKickPrefix);
  buffer[n++] = m;
  buffer[n++] = t1;
  buffer[n++] = t2;
  return n;
}

std::size_t composeBandHeader(unsigned char* buffer, long rowBytes) {
  std::size_t n = put(buffer, kBandPrefix);
  buffer[n++] = static_cast<unsigned char>(rowBytes % 256);
  buffer[n++] = static_cast<unsigned char>(rowBytes / 256 % 256);
  buffer[n++] = 0;
  buffer[n++] = 0;
  return n;
}

void setBandRows(unsigned char* header, int rows) {
  header[6] = static_cast<unsigned char>(rows);
  header[7] = 0;  // a band never holds more than 255 rows
}
