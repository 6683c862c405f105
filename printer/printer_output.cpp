/*
 * Holds a per-thread stream pointer, neither opened nor closed here.
 */
#include "printer/printer_output.h"

namespace {
thread_local std::FILE* t_printerOutput = nullptr;
}  // namespace

std::FILE* printerOutput() { return t_printerOutput ? t_printerOutput : stdout; }

// Null restores standard output.
void setPrinterOutput(std::FILE* stream) { t_printerOutput = stream; }
