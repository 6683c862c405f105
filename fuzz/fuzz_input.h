// How the fuzzer's bytes make a job: the option string up to the first
// newline, the raster stream after it. The seeds and regression cases are kept the same way.
#pragma once

#include <cstddef>
#include <string>

namespace fuzzinput {

struct Job {
  std::string options;
  std::string raster;
};

// Without a newline the bytes are all raster, so a bare stream is a job with
// the default options.
inline Job split(const unsigned char* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::size_t newline = bytes.find('\n');
  if (newline == std::string::npos) return {"", bytes};
  return {bytes.substr(0, newline), bytes.substr(newline + 1)};
}

inline std::string join(const std::string& options, const std::string& raster) {
  return options + '\n' + raster;
}

}  // namespace fuzzinput
