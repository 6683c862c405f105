// The stream every printer byte goes through: standard output in the filter,
// the device of the job in hand in the printer application.
#pragma once

#include <cstdio>

// The calling thread's printer stream; standard output until set. Each thread
// has its own, so jobs that run side by side never mix their bytes.
std::FILE* printerOutput();
void setPrinterOutput(std::FILE* stream);
