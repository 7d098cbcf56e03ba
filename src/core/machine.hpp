// What the machine offers this process: cores and memory, and how many cores
// other work of this process keeps busy. Implemented in machine.cpp and
// machine_posix.cpp / machine_win.cpp.
#pragma once

#include <cstdint>
#include <optional>

namespace tavimo {

// Cores this process may run on (its affinity mask where the platform has
// one), at least 1.
int usable_cores();

// Memory the system could give without swapping, or nullopt when unknown.
std::optional<std::uint64_t> available_memory_bytes();

// While alive, says that this process keeps `cores` cores busy with other
// work (a Word run keeps one); picture runs leave that many free. Any thread.
class CoreClaim {
 public:
  explicit CoreClaim(int cores);
  ~CoreClaim();
  CoreClaim(const CoreClaim&) = delete;
  CoreClaim& operator=(const CoreClaim&) = delete;

 private:
  int cores_;
};

// Sum of the live claims (any thread).
int claimed_cores();

}  // namespace tavimo
