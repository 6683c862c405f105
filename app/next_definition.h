// Kept for web_strings.cpp's papplLocGetString, which moves into
// app/pappl_fixes/ with that file's next change; nothing else includes it.
#pragma once

#include "app/pappl_fixes/next_definition.h"
