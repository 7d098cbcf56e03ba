// Clean-up that must happen however the program ends: a normal exit, the
// window closing with workers still busy, or a signal (termination.hpp).
//
// The program ends at once through end_program_now, without static
// destructors that a busy worker might still be using; only the clean-up
// registered here runs. std::quick_exit does that where the C library has it;
// MinGW's runtime does not, and there the list below is run by hand.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>

namespace tavimo {

// Runs `fn` at exit() and at end_program_now(), once, in the reverse order of
// registration. `fn` must not throw and must cope with other threads still
// running.
void on_program_end(void (*fn)());

// Ends the process with `status` after the handlers of on_program_end (and
// those of std::at_quick_exit where it exists) ran.
[[noreturn]] void end_program_now(int status);

// Paths that must not outlive the program (temporary files being written,
// scratch folders), removed with `Remove` when it ends, however it ends.
// Whoever makes or removes such a path holds lock() meanwhile; the clean-up
// at the end takes it and keeps it until the process is gone, so no path is
// made after the clean-up ran and none is removed by two threads at once.
// Never destroyed: a worker may still be using it while the exit handlers
// run. `Remove` must not throw.
template <void (*Remove)(const std::filesystem::path&)>
class LivePaths {
 public:
  static LivePaths& instance() {
    static LivePaths* live = [] {
      auto* l = new LivePaths;
      on_program_end([] {
        LivePaths& self = instance();
        self.mutex_.lock();  // held to the end of the process
        for (const auto& p : self.paths_) Remove(p);
        self.paths_.clear();
      });
      return l;
    }();
    return *live;
  }

  std::mutex& lock() { return mutex_; }
  // With lock() held.
  void add(const std::filesystem::path& p) { paths_.insert(p); }
  void forget(const std::filesystem::path& p) { paths_.erase(p); }

 private:
  LivePaths() = default;
  std::mutex mutex_;
  std::set<std::filesystem::path> paths_;
};

}  // namespace tavimo
