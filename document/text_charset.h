// The character set a text job is in: the one the job names (CUPS gives it to
// the filter in CHARSET, or as the charset of its document format) turned to
// UTF-8, so that the layout reads one encoding; shops still send Windows-1252.
#pragma once

#include <string>
#include <vector>

// The charset parameter of a MIME type ("text/plain;charset=windows-1252"), else
// `fallback`; empty when neither names one.
std::string charsetOf(const char* contentType, const char* fallback);

// True for a name of UTF-8 or of its ASCII subset, which the layout reads as
// they are (with bytes that are not UTF-8 taken as Windows-1252).
bool isUtf8Charset(const std::string& charset);

// A charset name as a log line may hold it: letters, digits and -_.:() only.
std::string shownCharset(const std::string& name);

// True when the system can read text in `charset`.
bool charsetKnown(const std::string& charset);

// The text in `charset` as UTF-8. False with a sentence in `error` when the
// system does not know the charset, or a byte is not a character of it.
bool textToUtf8(const std::vector<unsigned char>& text, const std::string& charset, std::vector<unsigned char>* utf8,
                std::string* error);

// The character of Windows-1252 a byte from 0x80 to 0x9F stands for; the
// byte itself (a C1 control) for the five that stand for none.
char32_t windows1252High(unsigned char byte);
