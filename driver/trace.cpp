#include "driver/trace.h"

void filterTrace(const char* /*line*/) {}
