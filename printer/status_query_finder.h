// Where DLE EOT n lies in a byte stream as a printer reads it: the virtual
// printer answers each one, and the printer application counts the answers owed.
#pragma once

#include <string_view>
#include <vector>

// Finds DLE EOT n wherever it occurs, as a printer does: inside other
// commands' data too, and across the boundaries of the chunks it is fed.
class StatusQueryFinder {
 public:
  // The n of each DLE EOT n that ends inside the chunk, in order.
  std::vector<unsigned> feed(std::string_view chunk);

 private:
  int before2_ = -1;  // the two bytes before the chunk, -1 when none
  int before1_ = -1;
};
