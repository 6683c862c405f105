#include "printer/command_set.h"

#include <algorithm>

namespace {

// A standard printer needs a real pulse: 0 ms does not move a drawer's
// solenoid, and 100 ms on and off is what common drawers take.
constexpr std::uint8_t kStandardPulseTime = 50;

constexpr CommandSet kCommandSets[] = {
    {cutCommand, true, true, 0},
    {standardCutCommand, false, false, kStandardPulseTime},
};

}  // namespace

const CommandSet& commandSetFor(std::int32_t value) { return kCommandSets[value == 1 ? 1 : 0]; }

DrawerKick drawerKickFor(const ST_Print_Setting& settings) {
  DrawerKick kick{};
  kick.m = settings.drawerPin == 5 ? 1 : 0;
  std::uint8_t time = commandSetFor(settings.commandSet).drawerPulseTime;
  if (settings.drawerPulse > 0) {
    // Half the on time each way; ESC p counts 2 ms units in one byte, and a
    // pulse of under 2 ms would round to none at all.
    std::int32_t ms = std::min(settings.drawerPulse, kDrawerPulseMaxMs);
    time = static_cast<std::uint8_t>(std::clamp(ms / 2, 1, 255));
  }
  kick.t1 = time;
  kick.t2 = time;
  return kick;
}
