#include <sched.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/machine.hpp"

namespace tavimo {

int usable_cores() {
#ifdef __linux__
  // The affinity mask, not the machine's count: a user who runs us under
  // taskset or in a container with fewer cores gets that many helpers.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

std::optional<std::uint64_t> available_memory_bytes() {
  // MemAvailable counts reclaimable cache too, unlike MemFree.
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream in(line.substr(13));
    std::uint64_t kib = 0;
    if (in >> kib) return kib * 1024;
  }
  return std::nullopt;
}

}  // namespace tavimo
