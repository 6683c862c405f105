#include "driver/trace.h"

void Dbg_WriteStr(const char* /*line*/) {}
