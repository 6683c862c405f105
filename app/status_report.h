// `tillprint-app status`: the printer's state and what holds now, in words.
#pragma once

// Prints "receipt: idle since DATE - out of paper." for the printer the
// command line names (-d, or the default printer); false when the server or
// the printer cannot be reached.
bool printPrinterStatus(int argc, char** argv);
