// A document's bytes read whole, up to the size any document may have: the
// picture filter reads its standard input or file this way, the printer
// application its spooled file, so both refuse the same documents.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Bytes a picture or text file may have; a larger one is refused unread.
constexpr std::size_t kMaxDocumentBytes = 256u << 20;

// The bytes from `fd` to its end. False with a sentence in `error` when they
// can't be read or are more than kMaxDocumentBytes.
bool readDocumentBytes(int fd, std::vector<unsigned char>* bytes, std::string* error);
