// The two command sets a receipt printer may speak: the vendor set the filter
// was first written for, and standard ESC/POS. What differs between them is data here.
#pragma once

#include <cstdint>

#include "printer/commands.h"
#include "settings/job_settings.h"

struct CommandSet {
  const command* cuts;          // indexed by Cutting: 1, 2 before the job; 3, 4 after it
  bool sendsDensity;            // the vendor print-density command
  bool sendsPaperType;          // the vendor paper-type command
  std::uint8_t drawerPulseTime; // ESC p t1 = t2 when the job names no pulse, in units of 2 ms
};

// CommandSet 1 is standard ESC/POS; every other value is the vendor set.
const CommandSet& commandSetFor(std::int32_t value);

// ESC p parameters for the job's drawer settings.
struct DrawerKick {
  std::uint8_t m;   // 0: connector pin 2, 1: pin 5
  std::uint8_t t1;  // on time, 2 ms units
  std::uint8_t t2;  // off time, 2 ms units
};
DrawerKick drawerKickFor(const ST_Print_Setting& settings);

// Longest drawer pulse the job may ask for, in ms: 255 units of 2 ms.
constexpr std::int32_t kDrawerPulseMaxMs = 510;
