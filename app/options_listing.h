// `tillprint-app options`: after PAPPL's own list, the receipt settings the
// printer takes, each value with its words and the printer's default marked.
#pragma once

// Asks the running server for the printer the command line names (-d, or
// the default printer) and prints its receipt settings; false when the
// server or the printer cannot be reached.
bool printReceiptOptions(int argc, char** argv);
