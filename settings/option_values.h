// What the filter makes of a job's value for a receipt option that is not one
// of the option's choices, or that has a unit after its number: the value is
// still read from its leading digits, and the log says what that gives.
#pragma once

#include <string>

#include "settings/option_table.h"

// Empty for a plain number that is one of the option's choices; otherwise the
// text of one warning: the value with a unit as it is read ("FeedDist=12mm is
// 12 steps of 3 mm, 36 mm"), or a value outside the choices with the choices
// and what is done instead. `value` starts with a digit and reads as `number`.
std::string optionValueWarning(const ReceiptOption& option, const char* value, int number);

// The value as a log line may hold it: control bytes would start a spooler
// message of their own ('?' instead), and a long value says no more than its
// first 40 characters.
std::string printableValue(const char* value);
