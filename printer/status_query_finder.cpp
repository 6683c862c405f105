/*
 * Slides a two-byte window over the stream, kept between calls, so 10 04 in one chunk and 02 in
 * the next yield 2.
 */
#include "printer/status_query_finder.h"

#include "printer/status_byte.h"

std::vector<unsigned> StatusQueryFinder::feed(std::string_view chunk) {
  std::vector<unsigned> queries;
  for (unsigned char byte : chunk) {
    if (before2_ == kDleEot[0] && before1_ == kDleEot[1] && byte >= 1 && byte <= 4) queries.push_back(byte);
    before2_ = before1_;
    before1_ = byte;
  }
  return queries;
}
