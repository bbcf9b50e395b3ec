#pragma once
// The process's resident memory, from /proc/self/status, for benchmarks that
// report how much memory an operation needs.

#include <fstream>
#include <string>

namespace orvendel::benchmarks {

// A field of /proc/self/status in KiB: "VmRSS" (resident now) or "VmHWM"
// (the peak); -1 when it cannot be read.
inline long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

// Makes the peak the resident set of now, so that VmHWM afterwards is the
// peak of what runs in between.
inline void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace orvendel::benchmarks
