/*
 * Windows answers for core count and free memory: cores come from the process affinity mask, else
 * all active processors.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "core/machine.hpp"

namespace tavimo {

int usable_cores() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int n = 0;
    // Clearing the lowest set bit on each pass counts the set bits: mask 0b1011 takes three
    // passes, giving 3.
    for (; process != 0; process &= process - 1) ++n;
    return n;
  }
  DWORD n = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return n > 0 ? static_cast<int>(n) : 1;
}

std::optional<std::uint64_t> available_memory_bytes() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return std::nullopt;
  return status.ullAvailPhys;
}

}  // namespace tavimo
