#include "app/paper_supply.h"

#include <cstdio>

namespace {

// A receipt printer's sensors tell paper present, near its end or out, not
// an amount: these are the levels shown for each.
struct PaperLevelShown {
  PaperLevel paper;
  int percent;
};
constexpr PaperLevelShown kLevels[] = {
    {PaperLevel::Ok, 100},
    // Below PAPPL's 10% line for "low", as the printer's near-end sensor means.
    {PaperLevel::NearEnd, 5},
    {PaperLevel::Out, 0},
};

}  // namespace

void reportPaperSupply(pappl_printer_t* printer, const PrinterState& state) {
  if (!state.answered) return;
  pappl_supply_t roll = {};
  roll.color = PAPPL_SUPPLY_COLOR_NO_COLOR;
  // PAPPL has no "paper" supply type; the roll is a consumed supply of another kind.
  roll.type = PAPPL_SUPPLY_TYPE_OTHER;
  roll.is_consumed = true;
  roll.level = -1;
  for (const PaperLevelShown& shown : kLevels) {
    if (shown.paper == state.paper) roll.level = shown.percent;
  }
  std::snprintf(roll.description, sizeof roll.description, "%s", "Paper roll");
  pappl_supply_t current[1];
  if (papplPrinterGetSupplies(printer, 1, current) == 1 && current[0].level == roll.level) return;
  papplPrinterSetSupplies(printer, 1, &roll);
}
