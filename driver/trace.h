// The one sink for the filter's trace lines. Every stage formats its lines
// and hands them here; this build discards them, so no trace reaches the printer or the spooler.
#pragma once

void Dbg_WriteStr(const char* line);
