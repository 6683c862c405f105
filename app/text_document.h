// Plain text as the printer application takes it: laid out as the text filter
// lays it out (the printers' own cell and columns), in the character set the
// job's document-format names, else read as the text filter reads it.
#pragma once

#include <pappl/pappl.h>

#include <string>
#include <vector>

// The text in UTF-8 from the character set `format`'s charset parameter
// names ("text/plain;charset=windows-1252"); the bytes as they are when it
// names none, or UTF-8 or US-ASCII. False with a sentence in `error` for a
// set not known or bytes not in it.
bool textInUtf8(const std::string& format, std::vector<unsigned char>* bytes, std::string* error);

// Registers text/plain once, from the first driver set up.
void registerTextDocuments(pappl_system_t* system);
