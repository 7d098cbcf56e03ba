#include "core/program_end.hpp"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__MINGW32__) && !defined(_GLIBCXX_HAVE_QUICK_EXIT)
#define TAVIMO_NO_QUICK_EXIT 1
#endif

namespace tavimo {

namespace {

struct Handlers {
  std::mutex mutex;
  std::vector<void (*)()> list;
  std::atomic<bool> ran{false};
  std::atomic<bool> done{false};
  // The status of an end_program_now in progress, -1 while none is.
  std::atomic<int> ending{-1};
};

// Never destroyed: handlers may be added or run while static objects go.
Handlers& handlers() {
  static Handlers* h = new Handlers;
  return *h;
}

void run_handlers() {
  Handlers& h = handlers();
  if (h.ran.exchange(true)) return;
  std::vector<void (*)()> list;
  {
    std::lock_guard<std::mutex> lock(h.mutex);
    list = h.list;
  }
  for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
  h.done = true;
}

// At a normal exit. When a signal is already ending the program on another
// thread (a worker's run may finish because that clean-up killed its
// converter), the signal's status stands: wait for its clean-up, then end
// with that status instead of the one main returned.
void run_handlers_at_exit() {
  Handlers& h = handlers();
  const int ending = h.ending.load();
  if (ending < 0) return run_handlers();
  for (int i = 0; i < 500 && !h.done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::_Exit(ending);
}

}  // namespace

void on_program_end(void (*fn)()) {
  static const bool hooked = [] {
    std::atexit(run_handlers_at_exit);
#ifndef TAVIMO_NO_QUICK_EXIT
    std::at_quick_exit(run_handlers);
#endif
    return true;
  }();
  (void)hooked;
  Handlers& h = handlers();
  std::lock_guard<std::mutex> lock(h.mutex);
  h.list.push_back(fn);
}

void end_program_now(int status) {
  int none = -1;
  handlers().ending.compare_exchange_strong(none, status);
#ifdef TAVIMO_NO_QUICK_EXIT
  run_handlers();
  std::_Exit(status);
#else
  std::quick_exit(status);
#endif
}

}  // namespace tavimo
