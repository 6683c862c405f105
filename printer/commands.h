// The printer's command vocabulary: the fixed ESC/POS and vendor commands as
// constant tables, the primitive that writes one, and the few sequences with a computed byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// One printer command as stored in a table; an empty entry has count 0.
struct command {
  std::int32_t count;
  const unsigned char* bytes;
};

// Each table is indexed by the setting that selects an entry; optional
// commands have an empty entry 0.
extern const command printerInitializeCommand[1];
extern const command printDensityCommand[3];
extern const command cutCommand[5];
extern const command startPageCommand[1];
extern const command beeperCommand[10];
// Standard ESC/POS: GS V function B, full (1, 3) or partial (2, 4) cut after
// feeding to the cutting position; same indices as cutCommand.
extern const command standardCutCommand[5];
// GS ( D: real-time drawer kick and power-off commands disabled until ESC @.
extern const command realTimeGuardCommand[1];

// The entry `index` of a table, or an empty command when the index is outside it.
template <std::size_t N>
command tableEntry(const command (&table)[N], std::int32_t index) {
  return index >= 0 && static_cast<std::size_t>(index) < N ? table[index] : command{0, nullptr};
}

// Writes the command's bytes one at a time to the printer stream; no flush.
void outputCommand(std::FILE* out, command cmd);

// Whole dots per millimetre for a resolution in dots per inch.
int GetDotsPerMM(int resolution);

// ESC J carries its feed in one byte.
constexpr int kFeedMaxDots = 255;
// GS v 0 carries the row width in bytes in two bytes.
constexpr long kBandMaxRowBytes = 65535;
// Rows in a full raster band.
constexpr int kBandRows = 24;
constexpr std::size_t kBandHeaderSize = 8;

// Composed sequences; each returns its length and leaves the rest of the buffer as it was.
std::size_t composePaperType(unsigned char* buffer, unsigned char parameter);  // 8 bytes
std::size_t composeFeed(unsigned char* buffer, unsigned char dots);             // 3 bytes
std::size_t composeEndPage(unsigned char* buffer);                              // 2 bytes
// ESC p m t1 t2: drawer kick on connector pin 2 (m 0) or 5 (m 1), on t1 x 2 ms, off t2 x 2 ms.
std::size_t composeDrawerKick(unsigned char* buffer, unsigned char m, unsigned char t1,
                              unsigned char t2);                                // 5 bytes
// GS v 0 header for bands of rowBytes bytes per row; the row count comes from setBandRows.
std::size_t composeBandHeader(unsigned char* buffer, long rowBytes);            // 8 bytes
void setBandRows(unsigned char* header, int rows);
